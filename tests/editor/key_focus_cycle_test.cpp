#include "editor/input/key_focus_cycle.h"

#include <gtest/gtest.h>

#include <vector>

namespace olventra::vst3 {
namespace {

std::vector<int> walk(int from, bool backwards, bool advancedOpen, int steps)
{
    std::vector<int> seen;
    int focus = from;
    for (int i = 0; i < steps; ++i) {
        focus = nextFocus(focus, backwards, advancedOpen);
        seen.push_back(focus);
    }
    return seen;
}

TEST(FocusCycle, TabWalksHeaderGraphAndMainDialsAndWraps)
{
    EXPECT_EQ(walk(-1, false, false, 15), (std::vector<int>{0, 1, 3, 4, 5, 6, 7, 8, 20, 21, 23, 24, 25, 26, 0}));
}

TEST(FocusCycle, TheAdvancedDialsJoinWhileTheirRowIsOpen)
{
    EXPECT_EQ(walk(8, false, true, 7), (std::vector<int>{22, 27, 28, 30, 31, 20, 21}));
    EXPECT_EQ(walk(20, true, true, 7), (std::vector<int>{31, 30, 28, 27, 22, 8, 7}));
}

TEST(FocusCycle, ShiftTabWalksBackwardsAndWraps)
{
    EXPECT_EQ(walk(-1, true, false, 3), (std::vector<int>{26, 25, 24}));
    EXPECT_EQ(walk(1, true, false, 2), (std::vector<int>{0, 26}));
}

TEST(FocusCycle, ControlsOutsideTheCycleRestartIt)
{
    // A hidden advanced dial, the name cell, the A/B menu owner and nonsense.
    for (int outside : {-1, 2, 12, 22, 99}) {
        EXPECT_EQ(nextFocus(outside, false, false), 0) << outside;
        EXPECT_EQ(nextFocus(outside, true, false), 26) << outside;
    }
    EXPECT_EQ(nextFocus(8, false, false), 20);
}

} // namespace
} // namespace olventra::vst3
