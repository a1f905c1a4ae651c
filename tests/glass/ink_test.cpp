#include "glass/ink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vc = ruroz::vivored_control;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct MixCase {
    vc::Ink a;
    vc::Ink b;
    double f;
    vc::Ink expected;
};

TEST(Mix, BlendsPerChannelWithClampedFactorAndRounding)
{
    const MixCase cases[] = {
        {{10, 20, 30}, {200, 100, 0}, 0.0, {10, 20, 30}},
        {{10, 20, 30}, {200, 100, 0}, 1.0, {200, 100, 0}},
        {{10, 20, 30}, {200, 100, 0}, nan, {10, 20, 30}}, // NaN counts as 0
        {{10, 20, 30}, {200, 100, 0}, -0.5, {10, 20, 30}},
        {{10, 20, 30}, {200, 100, 0}, 7.0, {200, 100, 0}},
        {{0, 0, 0}, {255, 1, 3}, 0.5, {128, 1, 2}},         // halves round away from zero
        {{-20, 300, 0}, {20, 100, 0}, 0.25, {-10, 250, 0}}, // signed channels are kept, not clamped
        {{164, 63, 255}, {255, 43, 109}, 0.5, {210, 53, 182}},
    };
    for (const MixCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "f = " << c.f);
        EXPECT_EQ(vc::mix(c.a, c.b, c.f), c.expected);
    }
}

TEST(Mix, NeverPassesTheSecondColour)
{
    for (double f = 0.0; f <= 1.0; f += 1.0 / 64.0) {
        const vc::Ink blended = vc::mix({0, 255, 17}, {255, 0, 18}, f);
        EXPECT_LE(blended.r, 255);
        EXPECT_GE(blended.g, 0);
        EXPECT_LE(blended.b, 18);
    }
}

TEST(Spectral, CyclesThroughTheRainbowEightStepsAPeriod)
{
    const struct {
        double x;
        vc::Ink expected;
    } cases[] = {
        {0.0, vc::rainbow[0]},  {3.0, vc::rainbow[3]},  {8.0, vc::rainbow[0]},
        {7.5, {210, 53, 182}},  {-0.5, {210, 53, 182}}, // negative x wraps as well
        {-8.0, vc::rainbow[0]}, {17.0, vc::rainbow[1]}, {0.25, vc::mix(vc::rainbow[0], vc::rainbow[1], 0.25)},
        {nan, vc::rainbow[0]}, // never an index out of the table
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "x = " << c.x);
        EXPECT_EQ(vc::spectral(c.x), c.expected);
    }
}

TEST(Teeth, InterpolatesBetweenSamplesAndIsFlatOutside)
{
    const struct {
        double x;
        double expected;
    } cases[] = {
        {-5.0, -0.17},  {-1.55, -0.17}, {-1.37, (-0.17 + -0.061) / 2.0}, {-0.035, -0.101},
        {0.14, -0.068}, {1.55, 0.09},   {1.35, (0.132 + 0.09) / 2.0},    {40.0, 0.09},
        {nan, -0.17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "x = " << c.x);
        EXPECT_NEAR(vc::teeth(c.x), c.expected, 1e-12);
    }
    for (std::size_t i = 0; i < vc::teethAt.size(); ++i)
        EXPECT_NEAR(vc::teeth(vc::teethAt[i]), vc::teethTable[i], 1e-12) << "sample " << i;
}

TEST(Opaque, PacksChannelsClampedIntoOpaqueArgb)
{
    EXPECT_EQ(vc::opaque({61, 131, 247}), 0xFF3D83F7u);
    EXPECT_EQ(vc::opaque({-4, 300, 0}), 0xFF00FF00u);
}

} // namespace
