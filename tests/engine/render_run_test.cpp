// Block rendering against the per-frame step: the golden program through the table of settings,
// in runs of varied length, must give the step's output and reduction bit for bit, in 32-bit and
// 64-bit samples, in place and not, and leave the detector where the step leaves it.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/clean_reference.h"
#include "golden_program.h"

namespace olventra {
namespace {

using golden::GoldenCase;

template <typename Sample>
struct Rendered {
    std::vector<Sample> left, right;
    std::vector<double> reduction;
};

// Per frame, as the processor's sample-accurate loop renders.
template <typename Sample>
Rendered<Sample> renderByStep(const GoldenCase& g, CleanReference& engine)
{
    Rendered<Sample> r;
    golden::drive(
        g, [&](const Controls& c, bool reset) { engine.configure(g.rate, c, reset); },
        [&](std::size_t, const Stereo& in, const Key&, bool meter) {
            const Stereo input{static_cast<double>(static_cast<Sample>(in.left)),
                               static_cast<double>(static_cast<Sample>(in.right))};
            const Frame f = engine.step(input, {}, meter);
            r.left.push_back(static_cast<Sample>(f.out.left));
            r.right.push_back(static_cast<Sample>(f.out.right));
            r.reduction.push_back(f.reduction);
        });
    return r;
}

// In runs cut by every configure and by a cycle of lengths from 1 to kRunFrames.
template <typename Sample>
Rendered<Sample> renderByRuns(const GoldenCase& g, CleanReference& engine, bool inPlace)
{
    Rendered<Sample> r;
    std::vector<Sample> left, right, outLeft, outRight;
    std::vector<double> reductions(CleanReference::kRunFrames);
    bool meter = g.meter;
    const int lengths[] = {1, 7, 256, 64, 2, 255, 33, 128};
    std::size_t nextLength = 0;
    auto flush = [&] {
        const int count = static_cast<int>(left.size());
        if (count == 0)
            return;
        outLeft.resize(left.size());
        outRight.resize(right.size());
        Sample* targetLeft = inPlace ? left.data() : outLeft.data();
        Sample* targetRight = inPlace ? right.data() : outRight.data();
        engine.renderRun(left.data(), right.data(), targetLeft, targetRight, count,
                         meter ? reductions.data() : nullptr);
        for (int i = 0; i < count; ++i) {
            r.left.push_back(targetLeft[i]);
            r.right.push_back(targetRight[i]);
            r.reduction.push_back(meter ? reductions[static_cast<std::size_t>(i)] : 0.0);
        }
        left.clear();
        right.clear();
    };
    golden::drive(
        g,
        [&](const Controls& c, bool reset) {
            flush();
            engine.configure(g.rate, c, reset);
        },
        [&](std::size_t, const Stereo& in, const Key&, bool m) {
            meter = m;
            left.push_back(static_cast<Sample>(in.left));
            right.push_back(static_cast<Sample>(in.right));
            if (static_cast<int>(left.size()) == lengths[nextLength]) {
                flush();
                nextLength = (nextLength + 1) % std::size(lengths);
            }
        });
    flush();
    return r;
}

// The cases without External Key: the processor renders those frame by frame.
std::vector<GoldenCase> runCases()
{
    std::vector<GoldenCase> cases;
    for (const GoldenCase& g : golden::goldenCases()) {
        Controls c = golden::startHere();
        g.setup(c);
        bool keyed = c.externalKey;
        for (const golden::Change& change : g.changes) {
            change.apply(c);
            keyed = keyed || c.externalKey;
        }
        if (!keyed)
            cases.push_back(g);
    }
    return cases;
}

class RenderRun : public testing::TestWithParam<GoldenCase>
{};

template <typename Sample>
void expectSameBits(const GoldenCase& g, bool inPlace)
{
    CleanReference byStep, byRuns;
    const Rendered<Sample> expected = renderByStep<Sample>(g, byStep);
    const Rendered<Sample> actual = renderByRuns<Sample>(g, byRuns, inPlace);
    ASSERT_EQ(actual.left.size(), expected.left.size());
    int mismatches = 0;
    for (std::size_t n = 0; n < expected.left.size() && mismatches < 5; ++n) {
        const bool same =
            std::bit_cast<std::uint64_t>(static_cast<double>(actual.left[n])) ==
                std::bit_cast<std::uint64_t>(static_cast<double>(expected.left[n])) &&
            std::bit_cast<std::uint64_t>(static_cast<double>(actual.right[n])) ==
                std::bit_cast<std::uint64_t>(static_cast<double>(expected.right[n])) &&
            std::bit_cast<std::uint64_t>(actual.reduction[n]) == std::bit_cast<std::uint64_t>(expected.reduction[n]);
        if (!same) {
            ++mismatches;
            ADD_FAILURE() << "frame " << n << ": run " << actual.left[n] << ", " << actual.right[n] << ", "
                          << actual.reduction[n] << " dB; step " << expected.left[n] << ", " << expected.right[n]
                          << ", " << expected.reduction[n] << " dB";
        }
    }
    const CleanReference::DetectorView a = byRuns.detectorView();
    const CleanReference::DetectorView b = byStep.detectorView();
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.envelope), std::bit_cast<std::uint64_t>(b.envelope));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.cleanLevel), std::bit_cast<std::uint32_t>(b.cleanLevel));
    EXPECT_EQ(a.fast, b.fast);
    EXPECT_EQ(a.slow, b.slow);
    EXPECT_EQ(a.sustain, b.sustain);
    EXPECT_EQ(a.keyFilterBlend, b.keyFilterBlend);
}

TEST_P(RenderRun, FloatSamplesMatchTheStep)
{
    expectSameBits<float>(GetParam(), false);
}

TEST_P(RenderRun, DoubleSamplesInPlaceMatchTheStep)
{
    expectSameBits<double>(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Settings, RenderRun, testing::ValuesIn(runCases()),
                         [](const testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

} // namespace
} // namespace olventra
