#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/clean_reference.h"
#include "engine/engine_test_support.h"

namespace olventra {
namespace {

using namespace testing_support;

constexpr double kRate = 48000.0;

Controls levelControls(double attack, double release)
{
    Controls c = activeControls();
    c.attack = attack;
    c.release = release;
    c.levelStyle = true;
    return c;
}

TEST(LevelStyle, SteadyInputGivesTheSameReductionAsClean)
{
    for (double level : {0.05, 0.3, 0.9}) {
        CleanReference clean;
        CleanReference levelled;
        Controls c = levelControls(10.0, 200.0);
        ASSERT_TRUE(levelled.configure(kRate, c, true));
        c.levelStyle = false;
        ASSERT_TRUE(clean.configure(kRate, c, true));
        const Frame a = run(clean, level, level, 96000, true);
        const Frame b = run(levelled, level, level, 96000, true);
        EXPECT_NEAR(b.detector, level, 1e-6 * level);
        EXPECT_NEAR(b.reduction, a.reduction, 1e-5);
        EXPECT_NEAR(b.out.left, a.out.left, 1e-7);
    }
}

// After sustained compression the detector recovers along (1 - 0.82 s)·fast + 0.82 s·slow, with
// fast on Release, slow on 7 × Release and the sustain measure s decaying over 1250 ms.
TEST(LevelStyle, RecoversAlongTheBlendOfFastAndSlowRelease)
{
    CleanReference engine;
    ASSERT_TRUE(engine.configure(kRate, levelControls(0.0, 100.0), true));
    run(engine, 1.0, 1.0, 10 * 48000);

    const double t = static_cast<float>(std::pow(10.0, -1.0)); // threshold -20 dB as float
    const double u = (1.0 - t) / (1.0 + t);
    ASSERT_NEAR(engine.detectorView().sustain, u, 1e-9);

    const double quiet = 0.01;
    for (int n = 1; n <= 48000; ++n) {
        const Frame f = engine.step({quiet, quiet}, {}, false);
        const double fast = quiet + (1.0 - quiet) * std::exp(-n / 4800.0);
        const double slow = quiet + (1.0 - quiet) * std::exp(-n / 33600.0);
        const double s = u * std::exp(-n / 60000.0);
        const double expected = (1.0 - 0.82 * s) * fast + 0.82 * s * slow;
        ASSERT_NEAR(f.detector, expected, 2e-6 * expected) << n;
    }
}

TEST(LevelStyle, LongReleaseAboveFiveHundredMillisecondsIsReleasePlus3500)
{
    CleanReference engine;
    ASSERT_TRUE(engine.configure(kRate, levelControls(0.0, 1000.0), true));
    run(engine, 1.0, 1.0, 20 * 48000);
    // Silence: sustain decays on 1250 ms, slow on 4500 ms.
    const double u = engine.detectorView().sustain;
    for (int n = 1; n <= 24000; ++n)
        engine.step({0.0, 0.0}, {}, false);
    const CleanReference::DetectorView v = engine.detectorView();
    EXPECT_NEAR(v.slow, std::exp(-24000.0 / (4.5 * kRate)), 1e-9);
    EXPECT_NEAR(v.fast, std::exp(-24000.0 / (1.0 * kRate)), 1e-9);
    EXPECT_NEAR(v.sustain, u * std::exp(-24000.0 / (1.25 * kRate)), 1e-9);
}

TEST(LevelStyle, LongerCompressionRecoversMoreSlowly)
{
    auto levelAfterDrop = [](int loudFrames) {
        CleanReference engine;
        EXPECT_TRUE(engine.configure(kRate, levelControls(1.0, 80.0), true));
        run(engine, 0.0, 0.0, 100);
        run(engine, 0.8, 0.8, loudFrames);
        return run(engine, 0.0, 0.0, 14400).detector; // 300 ms later
    };
    const float brief = levelAfterDrop(4800);
    const float sustained = levelAfterDrop(240000);
    EXPECT_GT(sustained, 2.0f * brief);

    // Clean recovers the same way whatever came before.
    CleanReference clean;
    Controls c = levelControls(1.0, 80.0);
    c.levelStyle = false;
    ASSERT_TRUE(clean.configure(kRate, c, true));
    run(clean, 0.8, 0.8, 240000);
    EXPECT_LT(run(clean, 0.0, 0.0, 14400).detector, brief);
}

TEST(LevelStyle, ZeroTimesFollowTheLinkedPeakExactly)
{
    CleanReference engine;
    ASSERT_TRUE(engine.configure(kRate, levelControls(0.0, 0.0), true));
    for (int n = 0; n < 5000; ++n) {
        const double l = std::sin(n * 0.013) * std::cos(n * 0.0007);
        const double r = 0.7 * std::sin(n * 0.029 + 1.0);
        const Frame f = engine.step({l, r}, {}, false);
        ASSERT_EQ(f.detector, std::max(static_cast<float>(std::fabs(l)), static_cast<float>(std::fabs(r)))) << n;
    }
}

TEST(LevelStyle, SwitchingCrossFadesOverTenMillisecondsWithoutAJump)
{
    CleanReference engine;
    Controls c = levelControls(5.0, 150.0);
    c.levelStyle = false;
    ASSERT_TRUE(engine.configure(kRate, c, true));
    run(engine, 0.5, 0.5, 48000);
    const float settled = engine.step({0.5, 0.5}, {}, false).detector;

    // Entering Level seeds its envelopes with the Clean level: nothing moves.
    c.levelStyle = true;
    ASSERT_TRUE(engine.configure(kRate, c, false));
    EXPECT_FLOAT_EQ(static_cast<float>(engine.detectorView().fast), settled);
    EXPECT_FLOAT_EQ(static_cast<float>(engine.detectorView().slow), settled);
    EXPECT_EQ(engine.detectorView().sustain, 0.0);
    for (int n = 1; n <= 2000; ++n) {
        const Frame f = engine.step({0.5, 0.5}, {}, false);
        ASSERT_NEAR(f.detector, settled, 1e-6) << n;
        const double blend = 1.0 - std::exp(-n / 480.0);
        if (blend <= 0.999999) {
            ASSERT_NEAR(engine.detectorView().styleBlend, blend, 1e-9) << n;
        }
    }
    run(engine, 0.5, 0.5, 6000);
    EXPECT_EQ(engine.detectorView().styleBlend, 1.0);
}

TEST(LevelStyle, ReturningDuringTheFadeOutKeepsTheLevelEnvelopes)
{
    CleanReference engine;
    Controls c = levelControls(0.0, 100.0);
    ASSERT_TRUE(engine.configure(kRate, c, true));
    run(engine, 1.0, 1.0, 5 * 48000);
    run(engine, 0.01, 0.01, 24000); // slow now stands far above the Clean level

    c.levelStyle = false;
    ASSERT_TRUE(engine.configure(kRate, c, false));
    run(engine, 0.01, 0.01, 10);
    const CleanReference::DetectorView fading = engine.detectorView();
    ASSERT_GT(fading.styleBlend, 0.9);
    ASSERT_GT(fading.slow, 10.0 * fading.cleanLevel);

    c.levelStyle = true;
    ASSERT_TRUE(engine.configure(kRate, c, false));
    const CleanReference::DetectorView back = engine.detectorView();
    EXPECT_EQ(back.slow, fading.slow);
    EXPECT_EQ(back.fast, fading.fast);
    EXPECT_EQ(back.sustain, fading.sustain);
}

TEST(LevelStyle, CleanFreezesTheLevelEnvelopesOnceFadedOut)
{
    CleanReference engine;
    Controls c = levelControls(0.0, 100.0);
    ASSERT_TRUE(engine.configure(kRate, c, true));
    run(engine, 0.7, 0.7, 48000);
    c.levelStyle = false;
    ASSERT_TRUE(engine.configure(kRate, c, false));
    run(engine, 0.7, 0.7, 20000);
    const CleanReference::DetectorView faded = engine.detectorView();
    ASSERT_EQ(faded.styleBlend, 0.0);
    run(engine, 0.05, 0.05, 20000);
    const CleanReference::DetectorView later = engine.detectorView();
    EXPECT_EQ(later.fast, faded.fast);
    EXPECT_EQ(later.slow, faded.slow);
    EXPECT_EQ(later.sustain, faded.sustain);
    // The detector is the Clean level alone.
    const Frame f = engine.step({0.05, 0.05}, {}, false);
    EXPECT_EQ(f.detector, engine.detectorView().cleanLevel);
}

TEST(LevelStyle, LongSilenceSettlesEveryEnvelopeOnExactlyZero)
{
    CleanReference engine;
    ASSERT_TRUE(engine.configure(8000.0, levelControls(0.0, 1.0), true));
    run(engine, 1.0, 1.0, 8000);
    ASSERT_GT(engine.detectorView().sustain, 0.5);
    // The sustain measure decays on 1250 ms: 120 s take it far below the float range. Values
    // there are flushed to 0 rather than left to crawl through denormals.
    run(engine, 0.0, 0.0, 120 * 8000);
    const CleanReference::DetectorView v = engine.detectorView();
    EXPECT_EQ(v.fast, 0.0);
    EXPECT_EQ(v.slow, 0.0);
    EXPECT_EQ(v.sustain, 0.0);
    EXPECT_EQ(v.envelope, 0.0);
}

// A first configure without the reset flag still derives everything from its own controls.
TEST(LevelStyle, FirstConfigureWithoutResetUsesItsOwnThreshold)
{
    Controls c = levelControls(0.0, 100.0);
    c.threshold = -18.0f; // the engine's initial threshold
    CleanReference withReset;
    CleanReference withoutReset;
    ASSERT_TRUE(withReset.configure(kRate, c, true));
    ASSERT_TRUE(withoutReset.configure(kRate, c, false));
    for (int n = 0; n < 20000; ++n) {
        const Stereo in{0.6 * std::sin(n * 0.01), 0.2};
        ASSERT_EQ(withReset.step(in, {}, true).detector, withoutReset.step(in, {}, true).detector) << n;
    }
    const double t = static_cast<float>(std::pow(10.0, -0.9));
    EXPECT_GT(withoutReset.detectorView().sustain, 0.0);
    EXPECT_LT(withoutReset.detectorView().sustain, (0.6 - t) / (0.6 + t));
}

} // namespace
} // namespace olventra
