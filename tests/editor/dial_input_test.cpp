/*
 * Feeds presses, wheel turns, arrow keys and toggles to DialInput and checks the host calls and
 * undo records they cause. Wheel, arrow and toggle input each go through the EditHistory as a
 * complete gesture. A press on a turning dial instead opens a drag that stays open until it is
 * ended through drag(), while a press on a switch flips it at once and a double-click resets to
 * the default.
 */
#include "editor/input/dial_input.h"

#include "editor/layout/dial_math.h"
#include "editor/parameter_access_fake.h"

#include <gtest/gtest.h>

#include <cmath>

namespace olventra::vst3 {
namespace {

using testing::beginCall;
using testing::concat;
using testing::endCall;
using testing::gestureCalls;
using testing::HostCall;
using testing::ParameterAccessFake;

class DialInputTest : public ::testing::Test
{
protected:
    ParameterAccessFake host;
    Slots slots;
    EditHistory history{host, slots};
    DialInput input{history};

    // Runs for the parameterised toggle cases too. A test that presses a turning dial must end the
    // drag itself, or it fails here.
    void TearDown() override { EXPECT_TRUE(host.gesturesBalanced()); }
};

TEST_F(DialInputTest, OneWheelNotchIsOneGestureAndOneRecord)
{
    input.wheel(kAttack, 120); // Attack at 10 ms
    // A notch is a delta of 120 and adds 0.022 of dial travel, not of value. Attack's travel is
    // logarithmic, so the step is added to the dial position and converted back: 10 ms becomes
    // about 12.3 ms.
    const double expected = undial(kAttack, dial(kAttack, 0.01) + 0.022);
    EXPECT_EQ(host.calls, gestureCalls(kAttack, expected));
    EXPECT_GT(expected * 1000.0, 10.0);
    EXPECT_EQ(history.undoStack().size(), 1u);
}

TEST_F(DialInputTest, AWheelNotchOnKeyLowCutIsOneTenHertzStep)
{
    input.wheel(kKeyLowCut, 120);
    input.wheel(kKeyLowCut, 120);
    input.wheel(kKeyLowCut, -120);
    EXPECT_EQ(host.calls, concat({gestureCalls(kKeyLowCut, 0.025), gestureCalls(kKeyLowCut, 0.05),
                                  gestureCalls(kKeyLowCut, 0.025)}));
}

TEST_F(DialInputTest, WheelSwitchesFollowTheSignAndAZeroDeltaDoesNothing)
{
    input.wheel(kStyle, 0);
    EXPECT_TRUE(host.calls.empty());
    input.wheel(kStyle, 30);
    input.wheel(kStyle, -30);
    EXPECT_EQ(host.calls, concat({gestureCalls(kStyle, 1.0), gestureCalls(kStyle, 0.0)}));
    EXPECT_EQ(history.undoStack().size(), 2u);
}

TEST_F(DialInputTest, ArrowsOnASwitchStayInRange)
{
    host.hostSets(kExternalKey, 1.0);
    // The step asks for 2.0, which is clamped back to 1.0. The gesture is still sent, but with
    // nothing changed there is no record.
    input.arrow(kExternalKey, +1, false); // Up on "EXT": stays, records nothing
    EXPECT_EQ(host.calls, gestureCalls(kExternalKey, 1.0));
    EXPECT_TRUE(history.undoStack().empty());
    input.arrow(kExternalKey, -1, false); // Down: "INT"
    EXPECT_EQ(host.values[kExternalKey], 0.0);
    EXPECT_EQ(history.undoStack().size(), 1u);
}

TEST_F(DialInputTest, ArrowsStepDialTravelAndFinerWithShift)
{
    host.hostSets(kThreshold, 0.5);
    input.arrow(kThreshold, +1, false);
    input.arrow(kThreshold, -1, true);
    // Each gesture is four calls, so indices 1 and 5 hold the first value sent by each arrow: 0.5
    // + 0.022, then 0.002 back with Shift.
    ASSERT_EQ(host.calls.size(), 8u);
    EXPECT_NEAR(host.calls[1].value, 0.522, 1e-12);
    EXPECT_NEAR(host.calls[5].value, 0.520, 1e-12);
    input.arrow(kThreshold, 0, false);
    EXPECT_EQ(host.calls.size(), 8u);
}

TEST_F(DialInputTest, DoubleClickingStyleOnLevelPassesThroughOneToggleToClean)
{
    host.hostSets(kStyle, 1.0);
    input.press(kStyle, 100, false); // the first click of the double-click
    // The first press already flipped 1.0 to 0.0. The second resets to the default, also 0.0, so
    // it sends a gesture without a record; a second flip would have gone back to 1.0.
    input.press(kStyle, 100, true);
    EXPECT_EQ(host.calls, concat({gestureCalls(kStyle, 0.0), gestureCalls(kStyle, 0.0)}));
    EXPECT_EQ(host.values[kStyle], 0.0);
    EXPECT_EQ(history.undoStack().size(), 1u);
}

TEST_F(DialInputTest, DoubleClickOnATurningDialRecordsTheEmptyDragThenResets)
{
    host.hostSets(kMakeup, 0.8);
    input.press(kMakeup, 100, false);
    input.drag().end(); // release of the first click
    input.press(kMakeup, 100, true);
    EXPECT_EQ(host.calls, concat({{beginCall(kMakeup), endCall(kMakeup)}, gestureCalls(kMakeup, 0.5)}));
    ASSERT_EQ(history.undoStack().size(), 1u);
    EXPECT_EQ(history.undoStack().back().before[kMakeup], 0.8);
}

TEST_F(DialInputTest, APressOnATurningDialStartsADrag)
{
    input.press(kRatio, 300, false);
    EXPECT_TRUE(input.drag().active());
    EXPECT_EQ(host.calls, std::vector<HostCall>{beginCall(kRatio)});
    // 145 pixels up from Ratio's default of 0 covers the whole travel.
    input.drag().move(155);
    input.drag().end();
    EXPECT_NEAR(host.values[kRatio], 1.0, 1e-12);
}

struct ToggleCase {
    int param;
    double current;
    double sent;
};

class DialToggle : public DialInputTest, public ::testing::WithParamInterface<ToggleCase>
{};

TEST_P(DialToggle, FlipsWhatTheDialShows)
{
    const ToggleCase c = GetParam();
    host.hostSets(c.param, c.current);
    input.toggle(c.param);
    EXPECT_EQ(host.calls, gestureCalls(c.param, c.sent));
}

// 0.3 shows as off, so it flips to 1.0 and not to 0.7. Bypass can be toggled here although
// isToggleDial does not count it as a toggle dial.
INSTANTIATE_TEST_SUITE_P(Table, DialToggle,
                         ::testing::Values(ToggleCase{kBypass, 0.0, 1.0}, ToggleCase{kBypass, 1.0, 0.0},
                                           ToggleCase{kExternalKey, 0.3, 1.0}, ToggleCase{kStyle, 0.7, 0.0},
                                           // Shown as on at exactly one half, so the toggle turns it off.
                                           ToggleCase{kStyle, 0.5, 0.0}, ToggleCase{kBypass, 0.5, 0.0}));

TEST_F(DialInputTest, UnknownParametersAreIgnored)
{
    input.press(12, 0, false);
    input.press(-1, 0, true);
    input.wheel(12, 120);
    input.arrow(-3, 1, false);
    input.resetToDefault(40);
    input.toggle(12);
    EXPECT_TRUE(host.calls.empty());
}

} // namespace
} // namespace olventra::vst3
