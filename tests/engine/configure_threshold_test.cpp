// configureThreshold, the per-frame shortcut of threshold ramps, against a full configure with the
// same controls: the same output bits on every frame, in every style, and the same refusals.
#include <bit>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "engine/clean_reference.h"
#include "golden_program.h"

namespace olventra {
namespace {

bool sameFrame(const Frame& a, const Frame& b)
{
    return std::bit_cast<std::uint64_t>(a.out.left) == std::bit_cast<std::uint64_t>(b.out.left) &&
           std::bit_cast<std::uint64_t>(a.out.right) == std::bit_cast<std::uint64_t>(b.out.right) &&
           std::bit_cast<std::uint32_t>(a.detector) == std::bit_cast<std::uint32_t>(b.detector) &&
           std::bit_cast<std::uint64_t>(a.reduction) == std::bit_cast<std::uint64_t>(b.reduction) &&
           a.keyReady == b.keyReady;
}

struct RampCase {
    const char* name;
    void (*setup)(Controls&);
};

class ConfigureThreshold : public testing::TestWithParam<RampCase>
{};

TEST_P(ConfigureThreshold, RampGivesTheBitsOfAFullConfigure)
{
    Controls c = golden::startHere();
    GetParam().setup(c);
    const double rate = 48000.0;
    const std::size_t frames = 24000;
    const golden::Program program = golden::makeProgram(rate, frames);
    CleanReference full;
    CleanReference quick;
    ASSERT_TRUE(full.configure(rate, c, true));
    ASSERT_TRUE(quick.configure(rate, c, true));
    for (std::size_t n = 0; n < frames; ++n) {
        // From 0 dB down to -80 dB and back, with steps that repeat a value now and then.
        const double phase = static_cast<double>(n % 6000) / 6000.0;
        const auto threshold = static_cast<float>(-80.0 * (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase));
        Controls stepped = c;
        stepped.threshold = threshold;
        ASSERT_TRUE(full.configure(rate, stepped, false));
        ASSERT_TRUE(quick.configureThreshold(threshold));
        const Frame a = full.step(program.input[n], program.key[n], true);
        const Frame b = quick.step(program.input[n], program.key[n], true);
        ASSERT_TRUE(sameFrame(a, b)) << "frame " << n << ", threshold " << threshold;
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, ConfigureThreshold,
                         testing::Values(RampCase{"clean", [](Controls&) {}},
                                         RampCase{"level", [](Controls& c) { c.levelStyle = true; }},
                                         RampCase{"hard_knee",
                                                  [](Controls& c) {
                                                      c.knee = 0.0f;
                                                      c.ratio = 6.0f;
                                                  }},
                                         RampCase{"ratio_one", [](Controls& c) { c.ratio = 1.0f; }},
                                         RampCase{"key_low_cut_level",
                                                  [](Controls& c) {
                                                      c.keyLowCut = 150.0;
                                                      c.levelStyle = true;
                                                  }}),
                         [](const auto& info) { return std::string(info.param.name); });

// After a ramp, a full configure that keeps the threshold (here a Ratio change) and a later switch
// to Level must pick up the ramp's last threshold gain, not an older one.
TEST(ConfigureThresholdAfterRamp, LaterConfiguresUseTheRampsThreshold)
{
    const double rate = 48000.0;
    const golden::Program program = golden::makeProgram(rate, 12000);
    Controls c = golden::startHere();
    CleanReference full;
    CleanReference quick;
    ASSERT_TRUE(full.configure(rate, c, true));
    ASSERT_TRUE(quick.configure(rate, c, true));
    std::size_t n = 0;
    auto compare = [&](std::size_t frames) {
        for (std::size_t end = n + frames; n < end; ++n) {
            const Frame a = full.step(program.input[n], program.key[n], true);
            const Frame b = quick.step(program.input[n], program.key[n], true);
            ASSERT_TRUE(sameFrame(a, b)) << "frame " << n;
        }
    };
    for (int k = 1; k <= 200; ++k) {
        c.threshold = static_cast<float>(-18.0 - 0.1 * k);
        ASSERT_TRUE(full.configure(rate, c, false));
        ASSERT_TRUE(quick.configureThreshold(c.threshold));
        compare(10);
    }
    c.ratio = 6.0f;
    ASSERT_TRUE(full.configure(rate, c, false));
    ASSERT_TRUE(quick.configure(rate, c, false));
    compare(2000);
    c.levelStyle = true;
    ASSERT_TRUE(full.configure(rate, c, false));
    ASSERT_TRUE(quick.configure(rate, c, false));
    compare(4000);
}

TEST(ConfigureThresholdRefusals, OutOfRangeNaNOrUnconfiguredChangeNothing)
{
    CleanReference fresh;
    EXPECT_FALSE(fresh.configureThreshold(-20.0f));
    EXPECT_FALSE(fresh.configured());

    CleanReference engine;
    ASSERT_TRUE(engine.configure(48000.0, golden::startHere(), true));
    const float before = engine.controls().threshold;
    for (float bad : {0.5f, -80.5f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
        EXPECT_FALSE(engine.configureThreshold(bad)) << bad;
        EXPECT_EQ(engine.controls().threshold, before);
    }
}

} // namespace
} // namespace olventra
