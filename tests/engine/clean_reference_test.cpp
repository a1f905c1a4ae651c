#include "engine/clean_reference.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "engine/engine_test_support.h"

namespace olventra {
namespace {

using namespace testing_support;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class EngineTest : public testing::Test
{
protected:
    void configure(const Controls& c, double rate = 48000.0) { ASSERT_TRUE(engine.configure(rate, c, true)); }

    CleanReference engine;
    Controls controls = activeControls();
};

TEST_F(EngineTest, UnconfiguredEnginePassesAudioThroughUnchanged)
{
    EXPECT_FALSE(engine.configured());
    for (double x : {0.5, -1.5, 1e-320, kNaN, kInf}) {
        const Frame f = engine.step({x, -x}, {}, true);
        EXPECT_TRUE(sameBits(f.out.left, x));
        EXPECT_TRUE(sameBits(f.out.right, -x));
        EXPECT_EQ(f.detector, 0.0f);
        EXPECT_EQ(f.reduction, 0.0);
        EXPECT_TRUE(f.keyReady);
    }
}

TEST_F(EngineTest, BypassPassesAudioThroughBitForBit)
{
    controls.bypass = true;
    configure(controls);
    for (double x : {2.0, -0.25, 5e-324, kNaN}) {
        const Frame f = engine.step({x, x}, {}, true);
        EXPECT_TRUE(sameBits(f.out.left, x));
        EXPECT_EQ(f.detector, 0.0f);
        EXPECT_EQ(f.reduction, 0.0);
    }
}

// ---- configure validation -------------------------------------------------------------------

struct RejectedControls {
    const char* name;
    double sampleRate;
    void (*change)(Controls&);
};

class ConfigureRefuses : public testing::TestWithParam<RejectedControls>
{};

TEST_P(ConfigureRefuses, AndChangesNothing)
{
    CleanReference engine;
    Controls good = activeControls();
    good.attack = 5.0;
    good.release = 80.0;
    good.levelStyle = true;
    good.keyLowCut = 60.0;
    ASSERT_TRUE(engine.configure(48000.0, good, true));
    for (int i = 0; i < 300; ++i)
        engine.step({std::sin(i * 0.05), std::cos(i * 0.03)}, {}, true);

    CleanReference untouched = engine;
    Controls bad = good;
    GetParam().change(bad);
    EXPECT_FALSE(engine.configure(GetParam().sampleRate, bad, true));
    EXPECT_EQ(engine.controls(), good);
    EXPECT_EQ(engine.sampleRate(), 48000.0);

    // Same state: both engines render the same frames bit for bit.
    for (int i = 0; i < 500; ++i) {
        const Stereo in{0.9 * std::sin(i * 0.11), 0.4 * std::sin(i * 0.07)};
        const Frame a = engine.step(in, {}, true);
        const Frame b = untouched.step(in, {}, true);
        ASSERT_TRUE(sameBits(a.out.left, b.out.left)) << i;
        ASSERT_TRUE(sameBits(a.out.right, b.out.right)) << i;
        ASSERT_EQ(a.detector, b.detector) << i;
        ASSERT_TRUE(sameBits(a.reduction, b.reduction)) << i;
    }
}

void keep(Controls&) {}

INSTANTIATE_TEST_SUITE_P(
    Values, ConfigureRefuses,
    testing::Values(RejectedControls{"rate_below_8000", 7999.0, keep},
                    RejectedControls{"rate_above_384000", 384001.0, keep}, RejectedControls{"rate_nan", kNaN, keep},
                    RejectedControls{"rate_infinite", kInf, keep},
                    RejectedControls{"threshold_low", 48000.0, [](Controls& c) { c.threshold = -80.5f; }},
                    RejectedControls{"threshold_high", 48000.0, [](Controls& c) { c.threshold = 0.01f; }},
                    RejectedControls{"threshold_nan", 48000.0, [](Controls& c) { c.threshold = std::nanf(""); }},
                    RejectedControls{"ratio_below_one", 48000.0, [](Controls& c) { c.ratio = 0.99f; }},
                    RejectedControls{"ratio_above_40", 48000.0, [](Controls& c) { c.ratio = 40.5f; }},
                    RejectedControls{"knee_negative", 48000.0, [](Controls& c) { c.knee = -0.1f; }},
                    RejectedControls{"knee_above_36", 48000.0, [](Controls& c) { c.knee = 36.1f; }},
                    RejectedControls{"attack_negative", 48000.0, [](Controls& c) { c.attack = -1.0; }},
                    RejectedControls{"attack_above_1000", 48000.0, [](Controls& c) { c.attack = 1000.5; }},
                    RejectedControls{"release_above_10000", 48000.0, [](Controls& c) { c.release = 10001.0; }},
                    RejectedControls{"release_nan", 48000.0, [](Controls& c) { c.release = kNaN; }},
                    RejectedControls{"mix_above_one", 48000.0, [](Controls& c) { c.mix = 1.01; }},
                    RejectedControls{"mix_negative", 48000.0, [](Controls& c) { c.mix = -0.01; }},
                    RejectedControls{"makeup_high", 48000.0, [](Controls& c) { c.makeup = 36.5; }},
                    RejectedControls{"makeup_low", 48000.0, [](Controls& c) { c.makeup = -37.0; }},
                    RejectedControls{"range_high", 48000.0, [](Controls& c) { c.range = 80.5; }},
                    RejectedControls{"range_infinite", 48000.0, [](Controls& c) { c.range = kInf; }},
                    RejectedControls{"low_cut_between_off_and_10", 48000.0, [](Controls& c) { c.keyLowCut = 5.0; }},
                    RejectedControls{"low_cut_above_400", 48000.0, [](Controls& c) { c.keyLowCut = 410.0; }},
                    RejectedControls{"low_cut_negative", 48000.0, [](Controls& c) { c.keyLowCut = -10.0; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CleanReferenceConfigure, AcceptsTheEdgesOfEveryRange)
{
    CleanReference engine;
    Controls low = activeControls();
    low.threshold = -80.0f;
    low.ratio = 1.0f;
    low.knee = 0.0f;
    low.attack = 0.0;
    low.release = 0.0;
    low.mix = 0.0;
    low.makeup = -36.0;
    low.range = 0.0;
    low.keyLowCut = 10.0;
    EXPECT_TRUE(engine.configure(8000.0, low, true));

    Controls high = activeControls();
    high.threshold = 0.0f;
    high.ratio = 40.0f;
    high.knee = 36.0f;
    high.attack = 1000.0;
    high.release = 10000.0;
    high.mix = 1.0;
    high.makeup = 36.0;
    high.range = 80.0;
    high.keyLowCut = 400.0;
    EXPECT_TRUE(engine.configure(384000.0, high, false));
    EXPECT_EQ(engine.controls(), high);
    EXPECT_EQ(engine.sampleRate(), 384000.0);
}

// ---- static gain computer ---------------------------------------------------------------------

struct CurveCase {
    const char* name;
    float threshold;
    float ratio;
    float knee;
    double range;
    double levelDb;
    double expectedGainDb;
};

class GainComputer : public testing::TestWithParam<CurveCase>
{};

TEST_P(GainComputer, SteadyLevelGivesTheStaticCurve)
{
    const CurveCase& c = GetParam();
    CleanReference engine;
    Controls controls = activeControls();
    controls.threshold = c.threshold;
    controls.ratio = c.ratio;
    controls.knee = c.knee;
    controls.range = c.range;
    ASSERT_TRUE(engine.configure(48000.0, controls, true));

    const double amplitude = dbToGain(c.levelDb);
    const Frame f = run(engine, amplitude, -amplitude, 10, true);
    EXPECT_NEAR(gainToDb(f.out.left / amplitude), c.expectedGainDb, 1e-4);
    EXPECT_NEAR(gainToDb(-f.out.right / amplitude), c.expectedGainDb, 1e-4);
    EXPECT_NEAR(f.reduction, -c.expectedGainDb, 1e-4);
    EXPECT_FLOAT_EQ(f.detector, static_cast<float>(amplitude));
}

INSTANTIATE_TEST_SUITE_P(Curves, GainComputer,
                         testing::Values(
                             // Hard knee: (L - T) * (1 - R) / R.
                             CurveCase{"hard_knee_above", -20.0f, 4.0f, 0.0f, 80.0, -10.0, -7.5},
                             CurveCase{"range_caps_reduction", -20.0f, 4.0f, 0.0f, 5.0, -10.0, -5.0},
                             CurveCase{"range_zero_means_none", -20.0f, 4.0f, 0.0f, 0.0, -10.0, 0.0},
                             CurveCase{"below_threshold", -20.0f, 4.0f, 0.0f, 80.0, -30.0, 0.0},
                             CurveCase{"ratio_one_never_compresses", -60.0f, 1.0f, 0.0f, 80.0, 0.0, 0.0},
                             CurveCase{"hot_input_at_zero_threshold", 0.0f, 2.0f, 0.0f, 60.0, 6.0, -3.0},
                             CurveCase{"ratio_40", 0.0f, 40.0f, 0.0f, 60.0, 20.0, -19.5},
                             CurveCase{"lowest_threshold", -80.0f, 2.0f, 0.0f, 80.0, -40.0, -20.0},
                             // Soft knee of 12 dB around -20 dB: overshoot counted from -26 dB, quadratic inside.
                             CurveCase{"knee_centre", -20.0f, 4.0f, 12.0f, 80.0, -20.0, -1.125},
                             CurveCase{"knee_lower_quarter", -20.0f, 4.0f, 12.0f, 80.0, -23.0, -0.28125},
                             CurveCase{"knee_lower_edge", -20.0f, 4.0f, 12.0f, 80.0, -26.0, 0.0},
                             CurveCase{"knee_below", -20.0f, 4.0f, 12.0f, 80.0, -30.0, 0.0},
                             CurveCase{"knee_upper_edge", -20.0f, 4.0f, 12.0f, 80.0, -14.0, -4.5},
                             CurveCase{"above_knee_is_linear", -20.0f, 4.0f, 12.0f, 80.0, -4.0, -12.0},
                             CurveCase{"knee_and_range", -20.0f, 4.0f, 12.0f, 2.0, -4.0, -2.0},
                             // Fractional threshold and knee: the knee edge must not lose the rounding error.
                             CurveCase{"odd_threshold_knee", -17.3f, 3.0f, 7.7f, 80.0, -10.0, -(7.3 * 2.0 / 3.0)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, DetectorLinksChannelsByTheLargerMagnitude)
{
    configure(controls);
    EXPECT_FLOAT_EQ(engine.step({0.1, -0.6}, {}, false).detector, 0.6f);
    EXPECT_FLOAT_EQ(engine.step({-0.9, 0.2}, {}, false).detector, 0.9f);
    // Both channels get the same gain: the image does not shift.
    const Frame f = engine.step({0.05, 0.5}, {}, false);
    EXPECT_DOUBLE_EQ(f.out.left / 0.05, f.out.right / 0.5);
}

// ---- output stage: mix and makeup ---------------------------------------------------------------

struct MixCase {
    const char* name;
    double mix;
    double makeup;
};

class OutputStage : public testing::TestWithParam<MixCase>
{};

TEST_P(OutputStage, MakeupActsOnTheWetShareOnly)
{
    const MixCase& c = GetParam();
    CleanReference engine;
    Controls controls = activeControls();
    controls.mix = c.mix;
    controls.makeup = c.makeup;
    ASSERT_TRUE(engine.configure(48000.0, controls, true));

    const double in = dbToGain(-10.0);
    const double m = dbToGain(-7.5); // -20 dB threshold, 4:1, level -10 dB
    const double wet = m * dbToGain(c.makeup);
    const Frame f = run(engine, in, in, 4, true);
    EXPECT_NEAR(f.out.left, in * (1.0 - c.mix) + in * wet * c.mix, 1e-9);
    // Metering shows the mixed reduction before makeup.
    EXPECT_NEAR(f.reduction, -gainToDb((m - 1.0) * c.mix + 1.0), 1e-5);

    // Without metering the logarithm is skipped.
    EXPECT_EQ(engine.step({in, in}, {}, false).reduction, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Mixes, OutputStage,
                         testing::Values(MixCase{"full_wet", 1.0, 0.0}, MixCase{"half_wet", 0.5, 0.0},
                                         MixCase{"half_wet_makeup", 0.5, 6.0}, MixCase{"mostly_dry_cut", 0.2, -12.0},
                                         MixCase{"wet_makeup_max", 1.0, 36.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, MixZeroIsBitExactButStillMeasures)
{
    controls.mix = 0.0;
    controls.makeup = 12.0;
    configure(controls);
    for (double x : {0.9, -0.3, 1e-310, 0.77}) {
        const Frame f = engine.step({x, x / 3.0}, {}, true);
        EXPECT_TRUE(sameBits(f.out.left, x));
        EXPECT_TRUE(sameBits(f.out.right, x / 3.0));
        EXPECT_EQ(f.reduction, 0.0);
    }
    EXPECT_FLOAT_EQ(engine.step({0.5, 0.1}, {}, true).detector, 0.5f);
}

TEST(CleanReferenceOutput, RatioOneWithoutMakeupIsBitExactForEveryMix)
{
    for (double mix : {1.0, 0.5, 0.123, 0.999}) {
        CleanReference engine;
        Controls controls = activeControls();
        controls.ratio = 1.0f;
        controls.threshold = -80.0f;
        controls.mix = mix;
        ASSERT_TRUE(engine.configure(44100.0, controls, true));
        for (int i = 0; i < 200; ++i) {
            const Stereo in{std::sin(i * 0.3) * 4.0, std::cos(i * 0.2)};
            const Frame f = engine.step(in, {}, true);
            ASSERT_TRUE(sameBits(f.out.left, in.left)) << mix << " " << i;
            ASSERT_TRUE(sameBits(f.out.right, in.right)) << mix << " " << i;
            ASSERT_EQ(f.reduction, 0.0);
        }
    }
}

TEST(CleanReferenceOutput, RatioOneAppliesOnlyTheMixedMakeup)
{
    CleanReference engine;
    Controls controls = activeControls();
    controls.ratio = 1.0f;
    controls.mix = 0.25;
    controls.makeup = 6.0;
    ASSERT_TRUE(engine.configure(48000.0, controls, true));
    const double h = (dbToGain(6.0) - 1.0) * 0.25 + 1.0;
    for (double level : {1e-6, 0.01, 0.5, 3.0}) {
        const Frame f = engine.step({level, -level}, {}, true);
        EXPECT_NEAR(f.out.left, level * h, 1e-12 * level);
        EXPECT_NEAR(f.out.right, -level * h, 1e-12 * level);
        EXPECT_EQ(f.reduction, 0.0);
    }
}

TEST_F(EngineTest, NonFiniteSamplesAreScaledButNeverMeasured)
{
    configure(controls);
    // The detector ignores the NaN channel and measures the other one at -10 dB.
    const double in = dbToGain(-10.0);
    const Frame f = engine.step({kNaN, in}, {}, true);
    EXPECT_FLOAT_EQ(f.detector, static_cast<float>(in));
    EXPECT_TRUE(std::isnan(f.out.left));
    EXPECT_NEAR(f.out.right, in * dbToGain(-7.5), 1e-9);

    // Infinity is silence to the detector and is passed through where the gain is exactly 1.
    const Frame g = engine.step({kInf, -kInf}, {}, true);
    EXPECT_EQ(g.detector, 0.0f);
    EXPECT_EQ(g.out.left, kInf);
    EXPECT_EQ(g.out.right, -kInf);
}

TEST_F(EngineTest, HugeSamplesAreClampedForTheDetector)
{
    configure(controls);
    const Frame f = engine.step({1e300, 0.0}, {}, true);
    EXPECT_EQ(f.detector, std::numeric_limits<float>::max());
    EXPECT_TRUE(std::isfinite(f.reduction));
    EXPECT_GT(f.reduction, 79.99); // capped by the 80 dB range
}

TEST_F(EngineTest, SilenceChangesNothingButMakeupStillApplies)
{
    controls.externalKey = true;
    controls.makeup = 6.0;
    controls.mix = 0.5;
    configure(controls);
    const Key silentKey{0.0, 0.0, true};
    const Frame f = engine.step({0.8, -0.8}, silentKey, true);
    const double h = (dbToGain(6.0) - 1.0) * 0.5 + 1.0;
    EXPECT_EQ(f.detector, 0.0f);
    EXPECT_EQ(f.reduction, 0.0);
    EXPECT_NEAR(f.out.left, 0.8 * h, 1e-12);
    EXPECT_NEAR(f.out.right, -0.8 * h, 1e-12);
}

// ---- detector dynamics ------------------------------------------------------------------------

TEST_F(EngineTest, AttackAndReleaseFollowTheirTimeConstants)
{
    controls.attack = 10.0;
    controls.release = 100.0;
    configure(controls);
    const double peak = 0.5;
    for (int n = 1; n <= 1000; ++n) {
        const Frame f = engine.step({peak, 0.0}, {}, false);
        ASSERT_NEAR(f.detector, peak * (1.0 - std::exp(-n / 480.0)), 1e-7) << n;
    }
    const double held = engine.detectorView().envelope;
    for (int n = 1; n <= 1000; ++n) {
        // A silent frame decays the envelope by the release pole.
        const Frame f = engine.step({0.0, 0.0}, {}, false);
        ASSERT_NEAR(f.detector, held * std::exp(-n / 4800.0), 1e-7) << n;
    }
}

TEST_F(EngineTest, SilentDecayFlushesToZeroBelowTheFloatRange)
{
    controls.release = 1.0;
    configure(controls, 8000.0);
    engine.step({1.0, 1.0}, {}, false);
    // e^(-n/8) falls below 1.2e-38 after about 700 frames; it must land on exactly 0.
    for (int i = 0; i < 800; ++i)
        engine.step({0.0, 0.0}, {}, false);
    EXPECT_EQ(engine.detectorView().envelope, 0.0);
    EXPECT_EQ(engine.step({0.0, 0.0}, {}, false).detector, 0.0f);
}

TEST_F(EngineTest, TimeChangesKeepTheEnvelope)
{
    controls.attack = 50.0;
    controls.release = 500.0;
    configure(controls);
    run(engine, 0.7, 0.7, 2000);
    const double envelope = engine.detectorView().envelope;
    Controls retimed = controls;
    retimed.attack = 1.0;
    retimed.release = 20.0;
    retimed.threshold = -30.0f;
    retimed.keyLowCut = 0.0;
    ASSERT_TRUE(engine.configure(48000.0, retimed, false));
    EXPECT_EQ(engine.detectorView().envelope, envelope);
    // The new release applies at once.
    const Frame f = engine.step({0.0, 0.0}, {}, false);
    EXPECT_NEAR(f.detector, envelope * std::exp(-1.0 / 960.0), 1e-7);
}

struct RestartCase {
    const char* name;
    bool reset;
    void (*change)(Controls&);
    bool clears;
};

class Restart : public testing::TestWithParam<RestartCase>
{};

TEST_P(Restart, ClearsTheDetectorOnlyWhenItShould)
{
    const RestartCase& c = GetParam();
    CleanReference engine;
    Controls controls = activeControls();
    controls.release = 1000.0;
    ASSERT_TRUE(engine.configure(48000.0, controls, true));
    run(engine, 0.5, 0.5, 10);
    ASSERT_GT(engine.detectorView().envelope, 0.0);

    Controls next = controls;
    c.change(next);
    ASSERT_TRUE(engine.configure(48000.0, next, c.reset));
    if (c.clears)
        EXPECT_EQ(engine.detectorView().envelope, 0.0);
    else
        EXPECT_FLOAT_EQ(engine.detectorView().envelope, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, Restart,
    testing::Values(RestartCase{"reset_flag", true, keep, true},
                    RestartCase{"external_key", false, [](Controls& c) { c.externalKey = true; }, true},
                    RestartCase{"bypass", false, [](Controls& c) { c.bypass = true; }, true},
                    RestartCase{"nothing", false, keep, false},
                    RestartCase{"threshold", false, [](Controls& c) { c.threshold = -40.0f; }, false},
                    RestartCase{"ratio_and_knee", false,
                                [](Controls& c) {
                                    c.ratio = 8.0f;
                                    c.knee = 10.0f;
                                },
                                false},
                    RestartCase{"style", false, [](Controls& c) { c.levelStyle = true; }, false},
                    RestartCase{"low_cut", false, [](Controls& c) { c.keyLowCut = 200.0; }, false},
                    RestartCase{"sample_rate_times", false, [](Controls& c) { c.attack = 3.0; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, ClearDetectorRestartsFromSilence)
{
    controls.attack = 10.0;
    controls.release = 1000.0;
    configure(controls);
    run(engine, 0.9, 0.9, 5000);
    engine.clearDetector();
    EXPECT_EQ(engine.detectorView().envelope, 0.0);
    EXPECT_NEAR(engine.step({0.9, 0.9}, {}, false).detector, 0.9 * (1.0 - std::exp(-1.0 / 480.0)), 1e-7);
}

// ---- external key -----------------------------------------------------------------------------

TEST_F(EngineTest, ExternalKeyAloneDrivesTheDetector)
{
    controls.externalKey = true;
    configure(controls);
    // A quiet main signal keyed by a loud side-chain: the key decides the gain.
    const double key = dbToGain(-10.0);
    const Frame f = engine.step({0.001, -0.002}, {key, -key / 2.0, true}, true);
    EXPECT_TRUE(f.keyReady);
    EXPECT_FLOAT_EQ(f.detector, static_cast<float>(key));
    EXPECT_NEAR(f.out.left, 0.001 * dbToGain(-7.5), 1e-12);
    EXPECT_NEAR(f.out.right, -0.002 * dbToGain(-7.5), 1e-12);

    // A loud main signal keyed by silence is never measured.
    const Frame g = engine.step({0.9, 0.9}, {0.0, 0.0, true}, true);
    EXPECT_EQ(g.detector, 0.0f);
    EXPECT_EQ(g.out.left, 0.9);
}

TEST_F(EngineTest, MissingKeyPassesThroughAndDropsHeldReduction)
{
    controls.externalKey = true;
    controls.attack = 10.0;
    controls.release = 2000.0;
    controls.levelStyle = true;
    configure(controls);
    const Key key{0.8, 0.8, true};
    for (int i = 0; i < 3000; ++i)
        engine.step({0.5, 0.5}, key, false);
    ASSERT_GT(engine.detectorView().envelope, 0.7);

    for (double x : {0.5, kNaN, -0.25}) {
        const Frame f = engine.step({x, x}, Key{0.8, 0.8, false}, true);
        EXPECT_FALSE(f.keyReady);
        EXPECT_TRUE(sameBits(f.out.left, x));
        EXPECT_EQ(f.detector, 0.0f);
        EXPECT_EQ(f.reduction, 0.0);
    }
    const CleanReference::DetectorView view = engine.detectorView();
    EXPECT_EQ(view.envelope, 0.0);
    EXPECT_EQ(view.fast, 0.0);
    EXPECT_EQ(view.slow, 0.0);
    EXPECT_EQ(view.sustain, 0.0);

    // The key's return starts from a zero envelope.
    controls.levelStyle = false;
    ASSERT_TRUE(engine.configure(48000.0, controls, false));
    const Frame back = engine.step({0.5, 0.5}, key, false);
    EXPECT_TRUE(back.keyReady);
    EXPECT_NEAR(back.detector, 0.8 * (1.0 - std::exp(-1.0 / 480.0)), 1e-6);
}

TEST_F(EngineTest, BypassWithExternalKeyReportsTheKeyStatus)
{
    controls.externalKey = true;
    controls.bypass = true;
    configure(controls);
    const Frame present = engine.step({0.3, 0.3}, {1.0, 1.0, true}, true);
    EXPECT_TRUE(present.keyReady);
    EXPECT_EQ(present.out.left, 0.3);
    const Frame missing = engine.step({0.3, 0.3}, {}, true);
    EXPECT_FALSE(missing.keyReady);
    EXPECT_EQ(missing.out.left, 0.3);
}

TEST_F(EngineTest, InternalKeyIgnoresTheSideChain)
{
    configure(controls);
    const Frame f = engine.step({0.1, 0.1}, {1.0, 1.0, true}, false);
    EXPECT_FLOAT_EQ(f.detector, 0.1f);
    EXPECT_TRUE(engine.step({0.1, 0.1}, {}, false).keyReady);
}

} // namespace
} // namespace olventra
