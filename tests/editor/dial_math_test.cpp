#include "editor/layout/dial_math.h"

#include "params/parameter_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace olventra::vst3 {
namespace {

TEST(DialMath, LogarithmicTravelForAttackReleaseAndRatio)
{
    // Attack 10 ms sits half way along its dial; Ratio 20.5:1 at ln(20.5)/ln(40).
    EXPECT_NEAR(dial(kAttack, 0.01), std::log1p(99.99) / std::log(10000.0), 1e-15);
    EXPECT_NEAR(dial(kRelease, 1.0), 1.0, 1e-15);
    EXPECT_NEAR(dial(kAttack, 1.0), 1.0, 1e-15);
    EXPECT_NEAR(dial(kRatio, 1.0), 1.0, 1e-15);
    EXPECT_NEAR(dial(kRatio, 0.5), std::log(20.5) / std::log(40.0), 1e-15);
    EXPECT_EQ(dial(kThreshold, 0.3), 0.3);
    EXPECT_EQ(dial(kKeyLowCut, 0.3), 0.3);
}

TEST(DialMath, UndialInvertsDialAndClampsThePosition)
{
    for (int p = 0; p < parameterCount; ++p) {
        for (double v : {0.0, 1e-6, 0.01, 0.25, 0.5, 0.999, 1.0}) {
            EXPECT_NEAR(undial(p, dial(p, v)), v, 1e-12) << "parameter " << p << " value " << v;
        }
        EXPECT_EQ(undial(p, -0.5), 0.0) << p;
        EXPECT_NEAR(undial(p, 1.5), 1.0, 1e-15) << p;
    }
}

TEST(DialMath, OneHundredFortyFivePixelsCoverTheWholeTravel)
{
    // Pointer y is in window pixels, so the same travel spans the range at 840 and 1120 wide.
    EXPECT_EQ(dragValue(kThreshold, 0.0, 400, 255), 1.0);
    EXPECT_EQ(dragValue(kThreshold, 1.0, 400, 545), 0.0);
    EXPECT_NEAR(dragValue(kThreshold, 0.0, 400, 400 - 29), 0.2, 1e-15);
    EXPECT_NEAR(dragValue(kRatio, dial(kRatio, 0.0), 300, 155), 1.0, 1e-12);
    // Past the end of the travel the value stays at the end.
    EXPECT_EQ(dragValue(kMix, 0.5, 300, -1000), 1.0);
}

struct WheelCase {
    int param;
    double current;
    double delta;
    double expected;
};

class DialWheel : public ::testing::TestWithParam<WheelCase>
{};

TEST_P(DialWheel, MovesByFractionalNotches)
{
    const WheelCase c = GetParam();
    const auto value = wheelValue(c.param, c.current, c.delta);
    ASSERT_TRUE(value.has_value());
    EXPECT_NEAR(*value, c.expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DialWheel,
    ::testing::Values(WheelCase{kThreshold, 0.5, 120, 0.522}, WheelCase{kThreshold, 0.5, -240, 0.456},
                      // A fine-grained wheel moves a quarter notch, not nothing.
                      WheelCase{kThreshold, 0.5, 30, 0.5055},
                      // Attack at 10 ms: 0.022 of dial travel, a bigger step in ms than at 1 ms.
                      WheelCase{kAttack, 0.01, 120,
                                std::expm1((std::log1p(99.99) / std::log(10000.0) + 0.022) * std::log(10000.0)) /
                                    9999.0},
                      // Switches follow the sign of any delta, however small.
                      WheelCase{kExternalKey, 0.0, 1, 1.0}, WheelCase{kExternalKey, 1.0, -1, 0.0},
                      WheelCase{kStyle, 1.0, 60, 1.0}, WheelCase{kStyle, 1.0, -60, 0.0}));

TEST(DialMath, AWheelDeltaOfZeroOrNaNDoesNothing)
{
    EXPECT_FALSE(wheelValue(kThreshold, 0.5, 0.0).has_value());
    EXPECT_FALSE(wheelValue(kStyle, 0.0, -0.0).has_value());
    EXPECT_FALSE(wheelValue(kMix, 0.5, std::nan("")).has_value());
}

struct ArrowCase {
    int param;
    double current;
    int direction;
    bool fine;
    double expected;
};

class DialArrow : public ::testing::TestWithParam<ArrowCase>
{};

TEST_P(DialArrow, StepsByStepCountOrDialTravel)
{
    const ArrowCase c = GetParam();
    EXPECT_NEAR(arrowValue(c.param, c.current, c.direction, c.fine), c.expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DialArrow,
    ::testing::Values(ArrowCase{kThreshold, 0.5, +1, false, 0.522}, ArrowCase{kThreshold, 0.5, -1, true, 0.498},
                      ArrowCase{kKeyLowCut, 0.5, +1, false, 0.525}, ArrowCase{kKeyLowCut, 0.5, -1, true, 0.475},
                      // Switches step by one whole step; the edit clamps.
                      ArrowCase{kExternalKey, 1.0, +1, false, 2.0}, ArrowCase{kExternalKey, 1.0, -1, false, 0.0},
                      ArrowCase{kRatio, 0.0, -1, false, 0.0}));

TEST(DialMath, DefaultsAreTheDefaultPreset)
{
    const double expected[] = {1, 0, 0, 0.01, 0.01, 1, 0.5, 0.75, 0, 0, 0, 0};
    for (int p = 0; p < parameterCount; ++p) {
        EXPECT_EQ(defaultValue(p), expected[p]) << p;
    }
}

TEST(DialMath, OnlyExternalKeyAndStyleToggle)
{
    for (int p = 0; p < parameterCount; ++p) {
        EXPECT_EQ(isToggleDial(p), p == kExternalKey || p == kStyle) << p;
    }
}

} // namespace
} // namespace olventra::vst3
