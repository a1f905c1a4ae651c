#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "engine/clean_reference.h"
#include "engine/engine_test_support.h"

namespace olventra {
namespace {

using namespace testing_support;

// External key with an instantaneous detector, so every frame reports |filtered key|.
Controls keyedControls(double lowCut)
{
    Controls c = activeControls();
    c.externalKey = true;
    c.keyLowCut = lowCut;
    return c;
}

Frame keyStep(CleanReference& engine, double keyLeft, double keyRight)
{
    return engine.step({0.01, 0.01}, {keyLeft, keyRight, true}, false);
}

// ---- frequency response -----------------------------------------------------------------------

struct ResponseCase {
    const char* name;
    double sampleRate;
    double cutoff;
    double frequency;
};

class KeyLowCutResponse : public testing::TestWithParam<ResponseCase>
{};

// A bilinear second-order Butterworth high-pass: |H| = w^2 / sqrt(1 + w^4), with w the
// pre-warped frequency ratio tan(pi f / fs) / tan(pi fc / fs).
TEST_P(KeyLowCutResponse, MatchesASecondOrderButterworthHighPass)
{
    const ResponseCase& c = GetParam();
    CleanReference engine;
    ASSERT_TRUE(engine.configure(c.sampleRate, keyedControls(c.cutoff), true));

    const double omega = 2.0 * std::numbers::pi * c.frequency / c.sampleRate;
    const int settle = static_cast<int>(c.sampleRate / 2);
    const int measure = static_cast<int>(c.sampleRate);
    float peak = 0.0f;
    for (int n = 0; n < settle + measure; ++n) {
        const Frame f = keyStep(engine, 0.5 * std::sin(omega * n), 0.0);
        if (n >= settle)
            peak = std::max(peak, f.detector);
    }
    const double w =
        std::tan(std::numbers::pi * c.frequency / c.sampleRate) / std::tan(std::numbers::pi * c.cutoff / c.sampleRate);
    const double expected = 0.5 * w * w / std::sqrt(1.0 + w * w * w * w);
    EXPECT_NEAR(peak, expected, 2e-3 * expected + 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Frequencies, KeyLowCutResponse,
                         testing::Values(ResponseCase{"at_cutoff", 48000.0, 100.0, 100.0},
                                         ResponseCase{"decade_above", 48000.0, 100.0, 1000.3},
                                         ResponseCase{"decade_below", 48000.0, 100.0, 10.07},
                                         ResponseCase{"octave_below", 44100.0, 200.0, 100.13},
                                         ResponseCase{"warped_low_rate", 8000.0, 400.0, 1200.7},
                                         ResponseCase{"lowest_cutoff_highest_rate", 384000.0, 10.0, 20.03}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyLowCut, DirectCurrentIsNeverMeasuredFromTheFirstFrame)
{
    CleanReference engine;
    ASSERT_TRUE(engine.configure(48000.0, keyedControls(100.0), true));
    for (int n = 0; n < 2000; ++n)
        ASSERT_EQ(keyStep(engine, 0.5, -0.25).detector, 0.0f) << n;
}

TEST(KeyLowCut, FiltersTheDetectorButNeverTheAudio)
{
    CleanReference engine;
    Controls c = activeControls();
    c.keyLowCut = 400.0;
    c.threshold = -60.0f;
    c.ratio = 40.0f;
    ASSERT_TRUE(engine.configure(48000.0, c, true));
    // Bass well below the cutoff: once the start-up transient has passed the detector hears
    // about (20/400)^2 of it, and the audio is untouched throughout.
    const double omega = 2.0 * std::numbers::pi * 20.0 / 48000.0;
    for (int n = 0; n < 9600; ++n) {
        const double x = 0.001 * std::sin(omega * n);
        const Frame f = engine.step({x, x}, {}, false);
        if (n >= 2400) {
            ASSERT_LT(f.detector, 0.001f * 0.004f) << n;
        }
        ASSERT_EQ(f.out.left, x) << n;
    }
}

// ---- switching on and off -------------------------------------------------------------------

TEST(KeyLowCut, SwitchedOffItFadesOutAtItsCutoffAndThenStops)
{
    CleanReference engine;
    Controls c = keyedControls(100.0);
    ASSERT_TRUE(engine.configure(48000.0, c, true));
    for (int n = 0; n < 1000; ++n)
        keyStep(engine, 0.5, 0.5); // settled DC: the high-pass gives exactly 0

    c.keyLowCut = 0.0;
    ASSERT_TRUE(engine.configure(48000.0, c, false));
    // The blend falls with a 5 ms time constant (240 frames): the detector sees (1 - b) of the DC.
    for (int n = 1; n <= 3300; ++n) {
        const Frame f = keyStep(engine, 0.5, 0.5);
        const double blend = std::exp(-n / 240.0);
        ASSERT_NEAR(engine.detectorView().keyFilterBlend, blend, 1e-9 * blend + 1e-15) << n;
        ASSERT_NEAR(f.detector, 0.5 * (1.0 - blend), 1e-6) << n;
        ASSERT_EQ(engine.detectorView().keyFilterCutoff, 100.0) << n;
        ASSERT_TRUE(engine.detectorView().keyFilterActive) << n;
    }
    // e^(-n/240) drops below 1e-6 after 3316 frames; the next frame switches the filter out.
    for (int n = 0; n < 30; ++n)
        keyStep(engine, 0.5, 0.5);
    EXPECT_FALSE(engine.detectorView().keyFilterActive);
    EXPECT_EQ(engine.detectorView().keyFilterBlend, 0.0);
    EXPECT_EQ(keyStep(engine, 0.5, 0.5).detector, 0.5f);
}

TEST(KeyLowCut, SwitchedOnItFadesInFromTheCurrentSignal)
{
    CleanReference engine;
    Controls c = keyedControls(0.0);
    ASSERT_TRUE(engine.configure(48000.0, c, true));
    for (int n = 0; n < 100; ++n)
        ASSERT_EQ(keyStep(engine, 0.4, 0.4).detector, 0.4f);

    c.keyLowCut = 250.0;
    ASSERT_TRUE(engine.configure(48000.0, c, false));
    // Activation seeds the filter at the input, so DC gives a high-pass output of 0 and the
    // detector falls along the rising blend without a click.
    for (int n = 1; n <= 2000; ++n) {
        const Frame f = keyStep(engine, 0.4, 0.4);
        ASSERT_NEAR(f.detector, 0.4 * std::exp(-n / 240.0), 1e-6) << n;
    }
    EXPECT_TRUE(engine.detectorView().keyFilterActive);
    EXPECT_EQ(engine.detectorView().keyFilterCutoff, 250.0);
}

TEST(KeyLowCut, CutoffChangesGlideOverFiveMilliseconds)
{
    CleanReference engine;
    Controls c = keyedControls(100.0);
    ASSERT_TRUE(engine.configure(96000.0, c, true));
    keyStep(engine, 0.1, 0.1);
    c.keyLowCut = 300.0;
    ASSERT_TRUE(engine.configure(96000.0, c, false));
    for (int n = 1; n <= 3000; ++n) {
        keyStep(engine, 0.1, 0.1);
        ASSERT_NEAR(engine.detectorView().keyFilterCutoff, 300.0 - 200.0 * std::exp(-n / 480.0), 1e-9) << n;
    }
}

TEST(KeyLowCut, NonFiniteAndHugeKeySamplesKeepTheFilterFinite)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    CleanReference engine;
    Controls c = keyedControls(50.0);
    c.attack = 1.0;
    c.release = 5.0; // lets the held peak of the clamped samples die away within the second
    ASSERT_TRUE(engine.configure(48000.0, c, true));
    for (double x : {kNaN, kInf, -kInf, 1e300, -1e308, kNaN}) {
        const Frame f = keyStep(engine, x, -x);
        EXPECT_TRUE(std::isfinite(f.detector)) << x;
        EXPECT_TRUE(std::isfinite(f.out.left)) << x;
    }
    // Afterwards an ordinary signal is measured as by an engine that never saw the bad samples.
    CleanReference fresh;
    ASSERT_TRUE(fresh.configure(48000.0, c, true));
    const double omega = 2.0 * std::numbers::pi * 1000.0 / 48000.0;
    Frame a;
    Frame b;
    for (int n = 0; n < 48000; ++n) {
        const double x = 0.5 * std::sin(omega * n);
        a = keyStep(engine, x, 0.0);
        b = keyStep(fresh, x, 0.0);
    }
    EXPECT_GT(b.detector, 0.1f);
    EXPECT_NEAR(a.detector, b.detector, 1e-6);
}

} // namespace
} // namespace olventra
