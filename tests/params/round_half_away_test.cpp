#include "params/round_half_away.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace olventra::vst3 {
namespace {

TEST(RoundHalfAway, GivesStdRoundsResultsWhereLibrariesDiffer)
{
    const double belowHalf = std::nextafter(0.5, 0.0);
    const double big = 4503599627370497.0; // 2^52 + 1: no fraction left
    const struct {
        double value;
        double expected;
    } cases[] = {
        {0.0, 0.0},   {belowHalf, 0.0}, {0.5, 1.0},       {1.5, 2.0}, {2.5, 3.0},   {-belowHalf, -0.0},
        {-0.5, -1.0}, {-2.5, -3.0},     {2.4999999, 2.0}, {big, big}, {-big, -big}, {1e300, 1e300},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(roundHalfAway(c.value), c.expected) << c.value;
        EXPECT_EQ(std::signbit(roundHalfAway(c.value)), std::signbit(c.expected)) << c.value;
    }
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(roundHalfAway(infinity), infinity);
    EXPECT_EQ(roundHalfAway(-infinity), -infinity);
    EXPECT_TRUE(std::isnan(roundHalfAway(std::numeric_limits<double>::quiet_NaN())));
}

} // namespace
} // namespace olventra::vst3
