/*
 * Presses, moves and releases dials through DialDrag, then compares the host's call list and the
 * undo stack with what one drag should leave. The drag works through an EditHistory over a
 * recording fake host: begin opens a gesture, moves send values worked out from the press
 * position, and end closes the gesture and leaves at most one record. A drag can also be ended by
 * a second press or by another edit of the same parameter, and the cases pin the order of calls
 * for both.
 */
#include "editor/input/dial_drag.h"

#include "editor/layout/dial_math.h"
#include "editor/parameter_access_fake.h"

#include <gtest/gtest.h>

namespace olventra::vst3 {
namespace {

using testing::beginCall;
using testing::concat;
using testing::endCall;
using testing::gestureCalls;
using testing::HostCall;
using testing::ParameterAccessFake;
using testing::sendCalls;

class DialDragTest : public ::testing::Test
{
protected:
    // Order matters: history works on host and slots, and drag on history, so each is built after
    // what it uses and destroyed before it.
    ParameterAccessFake host;
    Slots slots;
    EditHistory history{host, slots};
    DialDrag drag{history};
};

TEST_F(DialDragTest, ADragIsOneGestureWithOneRecord)
{
    host.hostSets(kThreshold, 0.0);
    drag.begin(kThreshold, 500);
    drag.move(450);
    drag.move(355); // 145 pixels up: the top of the travel
    drag.move(300); // further up stays at the top
    EXPECT_TRUE(drag.end());

    // 50 of 145 pixels gives about 0.345. The move to 300 is 200 pixels up and clamps to 1.0, yet
    // it is still sent, so 1.0 appears twice.
    EXPECT_EQ(host.calls, concat({{beginCall(kThreshold)},
                                  sendCalls(kThreshold, 50.0 / 145.0),
                                  sendCalls(kThreshold, 1.0),
                                  sendCalls(kThreshold, 1.0),
                                  {endCall(kThreshold)}}));
    ASSERT_EQ(history.undoStack().size(), 1u);
    EXPECT_EQ(history.undoStack().back().before[kThreshold], 0.0);
    EXPECT_EQ(history.undoStack().back().after[kThreshold], 1.0);
}

TEST_F(DialDragTest, RatioFollowsItsLogarithmicTravel)
{
    drag.begin(kRatio, 200);
    drag.move(200 - 145 / 2);
    drag.end();
    // Ratio starts at its default of 0, the bottom of the dial. 145 / 2 is integer division, so
    // both the move and this position use 72 pixels, about 0.497 of the travel.
    const double expected = undial(kRatio, (145 / 2) / 145.0);
    EXPECT_EQ(host.calls, concat({{beginCall(kRatio)}, sendCalls(kRatio, expected), {endCall(kRatio)}}));
}

TEST_F(DialDragTest, APressWithoutMovementClosesItsGestureAndLeavesNoRecord)
{
    drag.begin(kMix, 100);
    drag.move(100);
    drag.end();
    EXPECT_TRUE(host.gesturesBalanced());
    EXPECT_TRUE(history.undoStack().empty());
}

TEST_F(DialDragTest, EndingTwiceEndsTheGestureOnce)
{
    // Release, then a lost grab and the editor closing all end the drag.
    drag.begin(kKnee, 100);
    drag.move(90);
    EXPECT_TRUE(drag.end());
    EXPECT_FALSE(drag.end());
    EXPECT_FALSE(drag.active());
    EXPECT_TRUE(host.gesturesBalanced());
    EXPECT_EQ(history.undoStack().size(), 1u);
}

TEST_F(DialDragTest, ClosingMidDragEndsTheGestureAndRecordsIt)
{
    drag.begin(kRelease, 100);
    drag.move(60);
    ASSERT_TRUE(drag.active());
    // What closing the editor does with a drag in progress.
    drag.end();
    EXPECT_TRUE(host.gesturesBalanced());
    EXPECT_EQ(host.calls.back(), endCall(kRelease));
    ASSERT_EQ(history.undoStack().size(), 1u);
    EXPECT_EQ(history.undoStack().back().before[kRelease], 0.01);
}

TEST_F(DialDragTest, ASecondPressEndsTheFirstDragBeforeOpeningAnother)
{
    drag.begin(kKnee, 100);
    drag.begin(kMix, 100);
    drag.end();
    // The Knee gesture closes before the Mix gesture opens, so two drags never overlap. Without
    // moves, no values are sent.
    EXPECT_EQ(host.calls, (std::vector<HostCall>{beginCall(kKnee), endCall(kKnee), beginCall(kMix), endCall(kMix)}));
}

TEST_F(DialDragTest, AnotherEditOfTheDraggedParameterEndsTheDragFirst)
{
    host.hostSets(kMix, 0.5);
    drag.begin(kMix, 300);
    drag.move(271);
    // 29 pixels is a fifth of the travel, so Mix goes from 0.5 to about 0.7.
    const double dragged = dragValue(kMix, 0.5, 300, 271);
    history.changeOnce(kRatio, 0.25); // another parameter: the drag goes on
    EXPECT_TRUE(drag.active());
    history.changeOnce(kMix, 0.9);
    EXPECT_FALSE(drag.active());
    drag.move(200);
    EXPECT_FALSE(drag.end()) << "already ended";

    EXPECT_EQ(host.calls, concat({{beginCall(kMix)},
                                  sendCalls(kMix, dragged),
                                  gestureCalls(kRatio, 0.25),
                                  {endCall(kMix)},
                                  gestureCalls(kMix, 0.9)}));
    EXPECT_EQ(host.values[kMix], 0.9) << "later moves do not overwrite the edit";
    // Records are in the order the edits finished: Ratio comes first although the Mix drag began
    // earlier, then the drag, then the edit that ended it.
    ASSERT_EQ(history.undoStack().size(), 3u);
    EXPECT_EQ(history.undoStack()[1].before[kMix], 0.5) << "the drag, recorded when it ended";
    EXPECT_EQ(history.undoStack()[1].after[kMix], dragged);
    EXPECT_EQ(history.undoStack()[2].before[kMix], dragged);
}

TEST_F(DialDragTest, MotionDoesNotTurnTogglesAndMotionWithoutDragSendsNothing)
{
    drag.move(10);
    EXPECT_TRUE(host.calls.empty());
    drag.begin(kStyle, 100);
    drag.move(0);
    drag.end();
    EXPECT_EQ(host.calls, (std::vector<HostCall>{beginCall(kStyle), endCall(kStyle)}));
}

TEST_F(DialDragTest, UnknownParametersStartNoDrag)
{
    drag.begin(12, 100);
    drag.begin(-1, 100);
    EXPECT_FALSE(drag.active());
    EXPECT_TRUE(host.calls.empty());
}

} // namespace
} // namespace olventra::vst3
