#include "engine/peak_envelope_follower.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using brim::core::PeakEnvelopeFollower;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(PeakEnvelopeFollower, DefaultIsInstantaneousAndSilent)
{
    PeakEnvelopeFollower follower;
    EXPECT_EQ(follower.attackPole(), 0.0);
    EXPECT_EQ(follower.attackCoefficient(), 1.0);
    EXPECT_EQ(follower.releasePole(), 0.0);
    EXPECT_EQ(follower.releaseCoefficient(), 1.0);
    EXPECT_EQ(follower.envelope(), 0.0);
    EXPECT_EQ(follower.step(0.7), 0.7);
    EXPECT_EQ(follower.step(0.2), 0.2);
}

TEST(PeakEnvelopeFollower, ZeroTimesFollowTheInputExactly)
{
    PeakEnvelopeFollower follower;
    ASSERT_TRUE(follower.configure(48000.0, 0.0, 0.0));
    for (double x : {0.25, 0.9, 0.9, 1e-30, 3.5, 0.0, 123.456})
        EXPECT_EQ(follower.step(x), x);
}

TEST(PeakEnvelopeFollower, AttackOfTenMillisecondsAt48kHz)
{
    PeakEnvelopeFollower follower;
    ASSERT_TRUE(follower.configure(48000.0, 10.0, 100.0));
    // 480 samples of attack, 4800 of release.
    EXPECT_NEAR(follower.attackCoefficient(), 0.0020812, 5e-8);
    EXPECT_DOUBLE_EQ(follower.attackPole(), std::exp(-1.0 / 480.0));
    EXPECT_DOUBLE_EQ(follower.releasePole(), std::exp(-1.0 / 4800.0));
    EXPECT_NEAR(follower.attackPole() + follower.attackCoefficient(), 1.0, 1e-15);
    EXPECT_NEAR(follower.releasePole() + follower.releaseCoefficient(), 1.0, 1e-15);
}

// Step responses against the closed form of a one-pole filter, for a long time constant (a
// coefficient near 0) and a very short one (a pole near 0).
struct StepCase {
    const char* name;
    double sampleRate;
    double attackMs;
    double releaseMs;
};

class FollowerStepResponse : public testing::TestWithParam<StepCase>
{};

TEST_P(FollowerStepResponse, RisesAndFallsExponentially)
{
    const StepCase& c = GetParam();
    PeakEnvelopeFollower follower;
    ASSERT_TRUE(follower.configure(c.sampleRate, c.attackMs, c.releaseMs));
    const double attackSamples = c.attackMs * 0.001 * c.sampleRate;
    const double releaseSamples = c.releaseMs * 0.001 * c.sampleRate;

    const double peak = 0.8;
    for (int n = 1; n <= 2000; ++n) {
        const double expected = peak * (1.0 - std::exp(-n / attackSamples));
        ASSERT_NEAR(follower.step(peak), expected, 1e-12) << "attack sample " << n;
    }
    const double held = follower.envelope();
    for (int n = 1; n <= 2000; ++n) {
        const double expected = held * std::exp(-n / releaseSamples);
        ASSERT_NEAR(follower.step(0.0), expected, 1e-12) << "release sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Times, FollowerStepResponse,
                         testing::Values(StepCase{"slow", 48000.0, 10.0, 100.0}, StepCase{"fast", 48000.0, 0.01, 0.02},
                                         StepCase{"mixed", 8000.0, 0.05, 250.0},
                                         StepCase{"high_rate", 384000.0, 1.0, 3.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PeakEnvelopeFollower, LongestReleaseAtHighestRateConfigures)
{
    PeakEnvelopeFollower follower;
    ASSERT_TRUE(follower.configure(384000.0, 1000.0, 10000.0));
    EXPECT_LT(follower.releasePole(), 1.0);
    EXPECT_GT(follower.releaseCoefficient(), 0.0);
    // 1 - e^-x = x - x^2/2 + ..., accurate to x^3/6 for x = 1/3840000.
    const double x = 1.0 / 3.84e6;
    EXPECT_NEAR(follower.releaseCoefficient(), x - x * x / 2.0, 1e-19);
}

TEST(PeakEnvelopeFollower, TimesBelowTheSmallestNormalAreInstantaneous)
{
    PeakEnvelopeFollower follower;
    ASSERT_TRUE(follower.configure(48000.0, 1e-320, 5e-324));
    EXPECT_EQ(follower.attackPole(), 0.0);
    EXPECT_EQ(follower.attackCoefficient(), 1.0);
    EXPECT_EQ(follower.releasePole(), 0.0);
    EXPECT_EQ(follower.releaseCoefficient(), 1.0);
}

struct BadArguments {
    const char* name;
    double sampleRate;
    double attackMs;
    double releaseMs;
};

class FollowerRefuses : public testing::TestWithParam<BadArguments>
{};

TEST_P(FollowerRefuses, AndKeepsItsPreviousConfiguration)
{
    const BadArguments& c = GetParam();
    PeakEnvelopeFollower follower;
    ASSERT_TRUE(follower.configure(44100.0, 5.0, 50.0));
    follower.step(0.5);
    const PeakEnvelopeFollower before = follower;

    EXPECT_FALSE(follower.configure(c.sampleRate, c.attackMs, c.releaseMs));
    EXPECT_EQ(follower.attackPole(), before.attackPole());
    EXPECT_EQ(follower.attackCoefficient(), before.attackCoefficient());
    EXPECT_EQ(follower.releasePole(), before.releasePole());
    EXPECT_EQ(follower.releaseCoefficient(), before.releaseCoefficient());
    EXPECT_EQ(follower.envelope(), before.envelope());
}

INSTANTIATE_TEST_SUITE_P(Arguments, FollowerRefuses,
                         testing::Values(BadArguments{"zero_rate", 0.0, 10.0, 100.0},
                                         BadArguments{"negative_rate", -48000.0, 10.0, 100.0},
                                         BadArguments{"nan_rate", kNaN, 10.0, 100.0},
                                         BadArguments{"infinite_rate", kInf, 10.0, 100.0},
                                         BadArguments{"negative_attack", 48000.0, -1.0, 100.0},
                                         BadArguments{"nan_attack", 48000.0, kNaN, 100.0},
                                         BadArguments{"infinite_attack", 48000.0, kInf, 100.0},
                                         BadArguments{"negative_release", 48000.0, 10.0, -0.001},
                                         BadArguments{"nan_release", 48000.0, 10.0, kNaN},
                                         BadArguments{"infinite_release", 48000.0, 10.0, -kInf},
                                         // The product overflows to infinity.
                                         BadArguments{"overflowing_attack", 1e300, 1e300, 1.0},
                                         // Finite but so long that the pole rounds to 1.
                                         BadArguments{"pole_rounds_to_one", 48000.0, 1e20, 1.0},
                                         BadArguments{"release_pole_rounds_to_one", 48000.0, 1.0, 1e200}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PeakEnvelopeFollower, RetuningKeepsTheEnvelope)
{
    PeakEnvelopeFollower follower;
    ASSERT_TRUE(follower.configure(48000.0, 10.0, 100.0));
    for (int i = 0; i < 100; ++i)
        follower.step(1.0);
    const double envelope = follower.envelope();
    ASSERT_GT(envelope, 0.0);
    ASSERT_TRUE(follower.configure(96000.0, 0.0, 2000.0));
    EXPECT_EQ(follower.envelope(), envelope);
    // The new release time now applies from the held value.
    EXPECT_NEAR(follower.step(0.0), envelope * std::exp(-1.0 / 192000.0), 1e-15);
}

TEST(PeakEnvelopeFollower, EqualInputUsesTheReleasePairAndHolds)
{
    PeakEnvelopeFollower follower;
    ASSERT_TRUE(follower.configure(48000.0, 0.0, 100.0));
    EXPECT_EQ(follower.step(0.5), 0.5);
    EXPECT_EQ(follower.step(0.5), 0.5);
}

} // namespace
