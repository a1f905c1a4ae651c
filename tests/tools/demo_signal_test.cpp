// The drum-like demo signal: reproducible, loud hits at a fixed peak over a quiet tone, at every rate.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "demo/demo_signal.h"

namespace {

using olventra::demo::makeDemoSignal;
using olventra::demo::StereoSignal;

double toDb(double gain)
{
    return 20.0 * std::log10(gain);
}

// Largest magnitude of both channels over [begin, end) seconds.
double peakBetween(const StereoSignal& s, double rate, double begin, double end)
{
    const std::size_t first = static_cast<std::size_t>(std::lround(begin * rate));
    const std::size_t last = std::min(s.left.size(), static_cast<std::size_t>(std::lround(end * rate)));
    double peak = 0.0;
    for (std::size_t n = first; n < last; ++n)
        peak = std::max({peak, std::fabs(s.left[n]), std::fabs(s.right[n])});
    return peak;
}

bool bitIdentical(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

class DemoSignalAtRate : public testing::TestWithParam<double>
{};

TEST_P(DemoSignalAtRate, HasTheLengthAndIsFinite)
{
    const double rate = GetParam();
    const StereoSignal s = makeDemoSignal(rate);
    ASSERT_EQ(s.left.size(), static_cast<std::size_t>(std::lround(2.0 * rate)));
    ASSERT_EQ(s.right.size(), s.left.size());
    for (std::size_t n = 0; n < s.left.size(); ++n)
        ASSERT_TRUE(std::isfinite(s.left[n]) && std::isfinite(s.right[n])) << n;
    EXPECT_EQ(makeDemoSignal(rate, 0.5).left.size(), static_cast<std::size_t>(std::lround(0.5 * rate)));
}

TEST_P(DemoSignalAtRate, PeaksAtMinusOneDbfsWithoutClipping)
{
    const double rate = GetParam();
    const StereoSignal s = makeDemoSignal(rate);
    const double peak = peakBetween(s, rate, 0.0, 2.0);
    EXPECT_LT(peak, 1.0);
    EXPECT_NEAR(toDb(peak), -1.0, 1e-9);
}

TEST_P(DemoSignalAtRate, OpensWithTheToneAloneAtMinus24Dbfs)
{
    const double rate = GetParam();
    const StereoSignal s = makeDemoSignal(rate);
    // 125 ms of a 220 Hz tone: the sampled peak is within 0.05 dB of the amplitude even at 8 kHz.
    EXPECT_NEAR(toDb(peakBetween(s, rate, 0.0, 0.124)), -24.0, 0.05);
    const std::size_t toneFrames = static_cast<std::size_t>(0.124 * rate);
    for (std::size_t n = 0; n < toneFrames; ++n)
        ASSERT_EQ(s.left[n], s.right[n]) << n;
}

TEST_P(DemoSignalAtRate, EveryHitIsFarLouderThanTheFloorBeforeIt)
{
    const double rate = GetParam();
    const StereoSignal s = makeDemoSignal(rate);
    for (int beat = 0; beat < 8; ++beat) {
        const double hit = 0.125 + 0.25 * beat;
        const double burst = toDb(peakBetween(s, rate, hit, hit + 0.05));
        const double floor = toDb(peakBetween(s, rate, hit - 0.02, hit));
        EXPECT_GT(burst, -6.0) << "beat " << beat;
        EXPECT_LT(floor, -19.0) << "beat " << beat;
        EXPECT_GT(burst - floor, 15.0) << "beat " << beat;
    }
}

TEST_P(DemoSignalAtRate, SnareBeatsDifferBetweenChannels)
{
    const double rate = GetParam();
    const StereoSignal s = makeDemoSignal(rate);
    const std::size_t snare = static_cast<std::size_t>(std::lround(0.375 * rate)); // second hit
    double difference = 0.0;
    for (std::size_t n = snare; n < snare + static_cast<std::size_t>(0.02 * rate); ++n)
        difference = std::max(difference, std::fabs(s.left[n] - s.right[n]));
    EXPECT_GT(difference, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Rates, DemoSignalAtRate, testing::Values(8000.0, 44100.0, 48000.0, 96000.0, 384000.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });

TEST(DemoSignal, IsTheSameOnEveryCall)
{
    const StereoSignal a = makeDemoSignal(48000.0);
    const StereoSignal b = makeDemoSignal(48000.0);
    EXPECT_TRUE(bitIdentical(a.left, b.left));
    EXPECT_TRUE(bitIdentical(a.right, b.right));
}

TEST(DemoSignal, RefusesMeaninglessRatesAndLengths)
{
    struct Case {
        double rate;
        double seconds;
    };
    const Case cases[] = {{0.0, 2.0},     {-48000.0, 2.0}, {NAN, 2.0},     {INFINITY, 2.0},
                          {48000.0, 0.0}, {48000.0, -1.0}, {48000.0, NAN}, {48000.0, INFINITY}};
    for (const Case& c : cases) {
        const StereoSignal s = makeDemoSignal(c.rate, c.seconds);
        EXPECT_TRUE(s.left.empty() && s.right.empty()) << c.rate << " Hz, " << c.seconds << " s";
    }
}

TEST(ToneProgram, QuietLoudQuietAtEveryRate)
{
    for (const double rate : {8000.0, 48000.0, 384000.0}) {
        SCOPED_TRACE(rate);
        const StereoSignal s = olventra::demo::makeToneProgram(rate);
        ASSERT_EQ(s.left.size(), static_cast<std::size_t>(std::lround(3.0 * rate)));
        EXPECT_TRUE(bitIdentical(s.left, s.right));
        EXPECT_NEAR(toDb(peakBetween(s, rate, 0.0, 0.5)), -30.0, 0.01);
        EXPECT_NEAR(toDb(peakBetween(s, rate, 0.5, 1.5)), -6.0, 0.01);
        EXPECT_NEAR(toDb(peakBetween(s, rate, 1.5, 3.0)), -30.0, 0.01);
    }
    EXPECT_TRUE(olventra::demo::makeToneProgram(NAN).left.empty());
    EXPECT_TRUE(olventra::demo::makeToneProgram(0.0).left.empty());
}

} // namespace
