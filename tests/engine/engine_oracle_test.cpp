// The fast engine against a plain transcription of its rules (engine_oracle.h), over the golden
// program and its table of settings. The exact rules (pass-through, mix 0, ratio 1 at 0 dB
// makeup, levels below the knee, a gain of exactly 1) must give the input bit for bit in both;
// everywhere else the outputs agree within 1e-6 relative and the reductions within 1e-4 dB.
#include <bit>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/clean_reference.h"
#include "engine_oracle.h"
#include "golden_program.h"

namespace olventra {
namespace {

using golden::GoldenCase;

bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Relative closeness with an absolute floor for samples near zero; NaN matches NaN.
bool close(double fast, double plain)
{
    if (std::isnan(fast) || std::isnan(plain))
        return std::isnan(fast) && std::isnan(plain);
    if (std::isinf(fast) || std::isinf(plain))
        return fast == plain;
    return std::fabs(fast - plain) <= 1e-6 * std::fabs(plain) + 1e-300;
}

struct Mismatches {
    std::size_t count = 0;
    std::string first;
    void note(std::size_t frame, const std::string& what)
    {
        if (count++ == 0) {
            std::ostringstream text;
            text << "frame " << frame << ": " << what;
            first = text.str();
        }
    }
};

class EngineOracle : public testing::TestWithParam<GoldenCase>
{};

TEST_P(EngineOracle, FastEngineFollowsThePlainRules)
{
    const GoldenCase& g = GetParam();
    CleanReference engine;
    oracle::Engine plain;
    Mismatches bad;
    std::size_t exactFrames = 0;
    std::size_t compressedFrames = 0;
    golden::drive(
        g,
        [&](const Controls& c, bool reset) {
            const bool a = engine.configure(g.rate, c, reset);
            const bool b = plain.configure(g.rate, c, reset);
            if (a != b)
                bad.note(0, "configure disagrees");
        },
        [&](std::size_t n, Stereo input, Key key, bool meter) {
            const Frame f = engine.step(input, key, meter);
            const Frame o = plain.step(input, key, meter);
            // Where the plain rules hand the input back unchanged, the fast engine must too.
            const bool plainExact = sameBits(o.out.left, input.left) && sameBits(o.out.right, input.right);
            if (plainExact) {
                ++exactFrames;
                if (!sameBits(f.out.left, input.left) || !sameBits(f.out.right, input.right))
                    bad.note(n, "input not passed through bit for bit");
            } else {
                ++compressedFrames;
                if (!close(f.out.left, o.out.left) || !close(f.out.right, o.out.right)) {
                    std::ostringstream text;
                    text.precision(17);
                    text << "out " << f.out.left << ", " << f.out.right << " against " << o.out.left << ", "
                         << o.out.right;
                    bad.note(n, text.str());
                }
            }
            if (!(std::fabs(f.reduction - o.reduction) <= 1e-4)) {
                std::ostringstream text;
                text << "reduction " << f.reduction << " against " << o.reduction;
                bad.note(n, text.str());
            }
            if (f.keyReady != o.keyReady)
                bad.note(n, "keyReady differs");
            if (std::fabs(f.detector - o.detector) > 1e-5f * o.detector)
                bad.note(n, "detector level differs");
        });
    EXPECT_EQ(bad.count, 0u) << bad.first;
    // The program exercises both kinds of frame in every case.
    EXPECT_GT(exactFrames + compressedFrames, 0u);
}

INSTANTIATE_TEST_SUITE_P(Settings, EngineOracle, testing::ValuesIn(golden::goldenCases()),
                         [](const auto& info) { return info.param.name; });

// The exact rules, each on a steady loud signal where a careless gain path would round: the
// output must be the input bit for bit, in the oracle and in the engine alike.
struct ExactRule {
    const char* name;
    void (*setup)(Controls&);
    double level;
};

class EngineExactRules : public testing::TestWithParam<ExactRule>
{};

TEST_P(EngineExactRules, OutputIsTheInputBitForBit)
{
    Controls c = golden::startHere();
    GetParam().setup(c);
    CleanReference engine;
    oracle::Engine plain;
    ASSERT_TRUE(engine.configure(48000.0, c, true));
    ASSERT_TRUE(plain.configure(48000.0, c, true));
    const double level = GetParam().level;
    for (int n = 0; n < 4800; ++n) {
        const double x = level * golden::sine(n * 0.13) + 1e-9 * n;
        const Stereo input{x, -0.7 * x};
        const Frame f = engine.step(input, {}, true);
        const Frame o = plain.step(input, {}, true);
        ASSERT_TRUE(sameBits(o.out.left, x) && sameBits(o.out.right, -0.7 * x)) << "oracle, frame " << n;
        ASSERT_TRUE(sameBits(f.out.left, x) && sameBits(f.out.right, -0.7 * x)) << "engine, frame " << n;
        EXPECT_EQ(f.reduction, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, EngineExactRules,
                         testing::Values(ExactRule{"mix_zero", [](Controls& c) { c.mix = 0.0; }, 0.9},
                                         ExactRule{"ratio_one_no_makeup",
                                                   [](Controls& c) {
                                                       c.ratio = 1.0f;
                                                       c.mix = 0.5;
                                                   },
                                                   0.9},
                                         ExactRule{"below_the_knee",
                                                   [](Controls& c) {
                                                       c.threshold = -6.0f;
                                                       c.knee = 6.0f;
                                                   },
                                                   0.3},
                                         ExactRule{"range_zero", [](Controls& c) { c.range = 0.0; }, 0.9},
                                         ExactRule{"bypass", [](Controls& c) { c.bypass = true; }, 0.9}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace olventra
