// The gain pass in lanes against the scalar gain computer, and its SSE2 and AVX2 forms against
// each other: every level class (quiet, inside and above the knee, capped by Range, subnormal,
// zero), fixed and per-frame knee edges, and run lengths that leave every possible tail. Both
// forms must give the scalar kernels' bits on this machine, so the output cannot depend on which
// one a machine runs.
#include "engine/gain_pass.h"
#include "engine/portable_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace olventra::engine_detail {
namespace {

struct Curve {
    double threshold, knee, ratio, range, makeup, mix;
};

GainCurve curveOf(const Curve& c, float quiet)
{
    GainCurve g;
    g.quiet = quiet;
    g.half = c.knee / 2.0;
    g.edge = c.threshold - g.half;
    g.edgeRemainder =
        std::fabs(c.threshold) >= g.half ? (c.threshold - g.edge) - g.half : (-g.half - g.edge) + c.threshold;
    g.slope = (1.0 - c.ratio) / c.ratio;
    g.curvature = c.knee > 0.0 ? g.slope / (2.0 * c.knee) : 0.0;
    g.range = c.range;
    g.makeup = portable::exp10(0.05 * c.makeup);
    g.mix = c.mix;
    return g;
}

// The gain change of one level, written the plain way.
double scalarChange(const GainCurve& g, float level, double edge, double remainder)
{
    if (!(level > g.quiet))
        return 0.0;
    const double levelDb = static_cast<double>(20.0f * portable::log10f(level));
    const double overshoot = (levelDb - edge) - remainder;
    double change = 0.0;
    if (overshoot <= 0.0)
        change = 0.0;
    else if (overshoot >= 2.0 * g.half)
        change = (overshoot - g.half) * g.slope;
    else
        change = std::max(g.slope * g.half, g.curvature * overshoot * overshoot);
    return std::max(change, -g.range);
}

std::vector<float> levels()
{
    std::vector<float> v;
    std::uint32_t seed = 99;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Log-uniform from -120 dB to +12 dB.
        const double db = -120.0 + 132.0 * static_cast<double>(seed >> 8) / 16777216.0;
        v.push_back(static_cast<float>(std::pow(10.0, db / 20.0)));
    }
    v.insert(v.end(), {0.0f, 1e-40f, 1.0f, 0.1f, 0.1f, 1e-45f, 3.4e38f, 1.17549435e-38f});
    return v;
}

using Pass = bool (*)(const GainCurve&, const GainRun&);

struct Result {
    std::vector<double> change, gain, mixed, reduction;
    bool unusual = false;
};

Result runPass(Pass pass, const GainCurve& g, const std::vector<float>& level, const std::vector<double>* edges,
               const std::vector<double>* remainders, int runLength)
{
    const std::vector<double> none(level.size());
    Result r{none, none, none, std::vector<double>(level.size(), -1.0)};
    for (std::size_t start = 0; start < level.size(); start += static_cast<std::size_t>(runLength)) {
        const int count = static_cast<int>(std::min<std::size_t>(runLength, level.size() - start));
        GainRun run{level.data() + start, r.change.data() + start, r.gain.data() + start, r.mixed.data() + start,
                    count};
        if (g.mix == 1.0)
            run.reduction = r.reduction.data() + start;
        if (edges != nullptr) {
            run.edge = edges->data() + start;
            run.edgeRemainder = remainders->data() + start;
        }
        r.unusual |= pass(g, run);
    }
    return r;
}

class GainPass : public testing::TestWithParam<Curve>
{};

TEST_P(GainPass, LanesGiveTheScalarBits)
{
    const std::vector<float> level = levels();
    std::vector<double> edges, remainders;
    for (std::size_t i = 0; i < level.size(); ++i) {
        const double threshold = GetParam().threshold - 20.0 * static_cast<double>(i) / level.size();
        const GainCurve g = curveOf({threshold, GetParam().knee, GetParam().ratio, 0, 0, 1}, 0.0f);
        edges.push_back(g.edge);
        remainders.push_back(g.edgeRemainder);
    }
    std::vector<std::pair<Pass, const char*>> passes{{gainPassSse2, "SSE2"}};
    if (avx2Available())
        passes.emplace_back(gainPassAvx2, "AVX2");
    if (avx512Available())
        passes.emplace_back(gainPassAvx512, "AVX-512");
    for (const float quiet : {0.0f, 0.01f}) {
        const GainCurve g = curveOf(GetParam(), quiet);
        for (const bool perFrame : {false, true}) {
            for (const int runLength : {256, 1, 2, 3, 5, 7, 13}) {
                for (const auto& [pass, name] : passes) {
                    const Result r = runPass(pass, g, level, perFrame ? &edges : nullptr,
                                             perFrame ? &remainders : nullptr, runLength);
                    bool sawUnusual = false;
                    for (std::size_t i = 0; i < level.size(); ++i) {
                        if (level[i] > quiet && !portable::normalPositive(level[i])) {
                            sawUnusual = true;
                            continue; // the caller's part
                        }
                        const double change = scalarChange(g, level[i], perFrame ? edges[i] : g.edge,
                                                           perFrame ? remainders[i] : g.edgeRemainder);
                        const double m = change != 0.0 ? portable::exp10(0.05 * change) : 1.0;
                        const double gain = (m * g.makeup - 1.0) * g.mix + 1.0;
                        const double mixed = (m - 1.0) * g.mix + 1.0;
                        ASSERT_EQ(std::bit_cast<std::uint64_t>(r.change[i]), std::bit_cast<std::uint64_t>(change))
                            << "level " << level[i] << " " << name;
                        ASSERT_EQ(std::bit_cast<std::uint64_t>(r.gain[i]), std::bit_cast<std::uint64_t>(gain));
                        ASSERT_EQ(std::bit_cast<std::uint64_t>(r.mixed[i]), std::bit_cast<std::uint64_t>(mixed));
                        if (g.mix == 1.0) {
                            const double reduction = mixed != 1.0 ? -change : 0.0;
                            ASSERT_EQ(std::bit_cast<std::uint64_t>(r.reduction[i]),
                                      std::bit_cast<std::uint64_t>(reduction));
                        }
                    }
                    EXPECT_EQ(r.unusual, sawUnusual);
                }
            }
        }
    }
}

TEST(GainPassMachine, ReportsWhichFormsRanHere)
{
    if (avx512Available()) {
        EXPECT_EQ(fastestGainPass(), &gainPassAvx512);
        return;
    }
    if (!avx2Available())
        GTEST_SKIP() << "no AVX2 on this machine: only the SSE2 form was compared";
    EXPECT_EQ(fastestGainPass(), &gainPassAvx2);
    std::printf("no AVX-512 on this machine: the SSE2 and AVX2 forms were compared\n");
}

INSTANTIATE_TEST_SUITE_P(Curves, GainPass,
                         testing::Values(Curve{-20.0, 6.0, 4.0, 60.0, 0.0, 1.0},
                                         Curve{-30.0, 0.0, 40.0, 12.0, 3.0, 0.5},
                                         Curve{-10.0, 36.0, 1.5, 80.0, -6.0, 0.25},
                                         Curve{0.0, 12.0, 2.0, 0.0, 0.0, 1.0},
                                         Curve{-80.0, 1.0, 10.0, 80.0, 36.0, 1.0}));

} // namespace
} // namespace olventra::engine_detail
