/*
 * Drives EditHistory against a recording fake host and checks both the calls that reach the host
 * and the records left on the undo and redo stacks. An edit is clamped and snapped, sent as one
 * gesture and, if it changed something, recorded as whole settings before and after. Restoring
 * takes the newest record, sends the parameters that still hold what the record left, and moves
 * the rest of the work to the other stack. The A/B slots build on this: a recall sends the
 * differences and becomes one undo step, while a store only marks the project changed.
 */
#include "editor/state/edit_history.h"

#include "editor/parameter_access_fake.h"
#include "editor/user_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace olventra::vst3 {
namespace {

using testing::beginCall;
using testing::concat;
using testing::dirtyCall;
using testing::endCall;
using testing::gestureCalls;
using testing::HostCall;
using testing::ParameterAccessFake;
using testing::sendCalls;

class EditHistoryTest : public ::testing::Test
{
protected:
    ParameterAccessFake host;
    // Shared with the history rather than copied into it: tests fill slots directly before a
    // recall and read them after a store.
    Slots slots;
    EditHistory history{host, slots};
};

// --- one-gesture edits and the value snapping they share -------------------------------------

TEST_F(EditHistoryTest, ChangeOnceIsOneGestureAndOneRecord)
{
    history.changeOnce(kThreshold, 0.25);

    EXPECT_EQ(host.calls, gestureCalls(kThreshold, 0.25));
    ASSERT_EQ(history.undoStack().size(), 1u);
    // A record holds every parameter, not just the edited one, so the whole settings are compared.
    Settings before = defaultSettings;
    Settings after = defaultSettings;
    after[kThreshold] = 0.25;
    EXPECT_EQ(history.undoStack().back().before, before);
    EXPECT_EQ(history.undoStack().back().after, after);
}

struct SnapCase {
    int param;
    double asked;
    double sent;
};

class EditHistorySnap : public EditHistoryTest, public ::testing::WithParamInterface<SnapCase>
{};

TEST_P(EditHistorySnap, SendsTheClampedAndSnappedValue)
{
    const SnapCase c = GetParam();
    history.changeOnce(c.param, c.asked);
    // Compares calls and not records, since some cases land on the value already set, such as
    // Threshold 1.5 clamped to its default of 1.0, and those leave no record.
    EXPECT_EQ(host.calls, gestureCalls(c.param, c.sent));
}

// Key Low Cut has 40 steps of 10 Hz, each 0.025 wide: 0.2312 is 9.248 steps, snaps to 9 and is
// sent as 0.225. Switches split at exactly 0.5, which counts as on.
INSTANTIATE_TEST_SUITE_P(Table, EditHistorySnap,
                         ::testing::Values(SnapCase{kThreshold, -0.5, 0.0}, SnapCase{kThreshold, 1.5, 1.0},
                                           SnapCase{kMix, -std::numeric_limits<double>::infinity(), 0.0},
                                           SnapCase{kExternalKey, 0.49999, 0.0}, SnapCase{kExternalKey, 0.5, 1.0},
                                           SnapCase{kBypass, 0.7, 1.0}, SnapCase{kStyle, 0.2, 0.0},
                                           // 0.5 of a step rounds away from zero: 10 Hz.
                                           SnapCase{kKeyLowCut, 0.0125, 0.025}, SnapCase{kKeyLowCut, 0.0124, 0.0},
                                           // 123 Hz typed: 12.3 steps, 120 Hz.
                                           SnapCase{kKeyLowCut, 123.0 / 400.0, 0.3},
                                           SnapCase{kKeyLowCut, 0.2312, 0.225}, SnapCase{kKeyLowCut, 2.0, 1.0}));

TEST_F(EditHistoryTest, NaNSendsNothingAndRecordsNothing)
{
    // Clamping does not remove a NaN, because comparisons with it are false. It has to be refused
    // before the gesture opens, for continuous parameters and switches alike.
    history.changeOnce(kRatio, std::nan(""));
    history.changeOnce(kBypass, std::nan(""));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(history.undoStack().empty());
    EXPECT_EQ(host.values, defaultSettings);
}

TEST_F(EditHistoryTest, AnEditThatChangesNothingStillClosesItsGestureButLeavesNoRecord)
{
    // 1.0 is Threshold's default, so the edit asks for the value already there.
    history.changeOnce(kThreshold, 1.0);
    EXPECT_EQ(host.calls, gestureCalls(kThreshold, 1.0));
    EXPECT_TRUE(history.undoStack().empty());
}

// --- the record stacks -----------------------------------------------------------------------

TEST_F(EditHistoryTest, SixtyFiveEditsKeepTheNewestSixtyFour)
{
    for (int i = 1; i <= 65; ++i) {
        history.changeOnce(kMix, 1.0 - i / 100.0);
    }
    ASSERT_EQ(history.undoStack().size(), EditHistory::capacity);
    // The oldest kept edit goes from 0.99 to 0.98; the first (1.0 to 0.99) is gone.
    EXPECT_DOUBLE_EQ(history.undoStack().front().before[kMix], 0.99);

    int undone = 0;
    // An empty message means there was nothing left to undo, which is what ends the loop.
    while (!history.restoreEdit(false).empty()) {
        ++undone;
    }
    EXPECT_EQ(undone, 64);
    EXPECT_DOUBLE_EQ(host.values[kMix], 0.99);
    EXPECT_EQ(history.redoStack().size(), 64u);
}

TEST_F(EditHistoryTest, UndoAndRedoRestoreBothWaysWithTheirMessages)
{
    history.changeOnce(kRatio, 0.5);
    history.changeOnce(kKnee, 0.25);
    host.calls.clear();

    EXPECT_EQ(history.restoreEdit(false), texts::undid);
    EXPECT_EQ(host.calls, gestureCalls(kKnee, 0.0));
    EXPECT_EQ(history.restoreEdit(false), texts::undid);
    EXPECT_EQ(host.values, defaultSettings);
    EXPECT_TRUE(history.undoStack().empty());
    ASSERT_EQ(history.redoStack().size(), 2u);

    host.calls.clear();
    EXPECT_EQ(history.restoreEdit(true), texts::redid);
    // Redo takes the edit undone last, so Ratio comes back before Knee and Knee's record stays on
    // the redo stack.
    EXPECT_EQ(host.calls, gestureCalls(kRatio, 0.5));
    EXPECT_EQ(history.undoStack().size(), 1u);
    EXPECT_EQ(history.redoStack().size(), 1u);
}

TEST_F(EditHistoryTest, EmptyListsDoNothingAndSayNothing)
{
    EXPECT_TRUE(history.restoreEdit(false).empty());
    EXPECT_TRUE(history.restoreEdit(true).empty());
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(EditHistoryTest, ANewEditEndsTheRedoChain)
{
    history.changeOnce(kRatio, 0.5);
    history.restoreEdit(false);
    ASSERT_EQ(history.redoStack().size(), 1u);
    // Redoing after a different edit would restore settings that no longer follow from the current
    // ones, so a new record empties the redo stack.
    history.changeOnce(kKnee, 0.5);
    EXPECT_TRUE(history.redoStack().empty());
    host.calls.clear();
    EXPECT_TRUE(history.restoreEdit(true).empty());
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(EditHistoryTest, RecordsHoldingValuesOutsideZeroToOneAreRefused)
{
    SettingEdit edit{defaultSettings, defaultSettings};
    edit.after[kMix] = std::nan("");
    // record() is called directly here, without the clamping of changeOnce, so it has to check the
    // values itself.
    history.record(edit);
    edit.after[kMix] = 1.5;
    history.record(edit);
    EXPECT_TRUE(history.undoStack().empty());
}

TEST_F(EditHistoryTest, DifferencesBelowTheToleranceAreNoEdit)
{
    SettingEdit edit{defaultSettings, defaultSettings};
    edit.after[kMix] -= 0.5e-12;
    history.record(edit);
    EXPECT_TRUE(history.undoStack().empty());
    // Assigned from 1.0 again rather than subtracted, because edit still holds the previous
    // 0.5e-12 difference. The tolerance lies between the two amounts.
    edit.after[kMix] = 1.0 - 2e-12;
    history.record(edit);
    EXPECT_EQ(history.undoStack().size(), 1u);
}

// --- stepping around changes made outside the editor -----------------------------------------

TEST_F(EditHistoryTest, UndoLeavesAParameterTheHostMovedAndDropsItFromTheRecord)
{
    history.changeOnce(kThreshold, 0.5);
    host.hostSets(kThreshold, 0.8); // automation
    host.calls.clear();

    // Undo compares the current 0.8 with the 0.5 the record left. They differ, so the host's newer
    // value wins.
    EXPECT_EQ(history.restoreEdit(false), texts::keptOutsideChanges);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_DOUBLE_EQ(host.values[kThreshold], 0.8);
    // Nothing else was in the record, so nothing is left to redo.
    EXPECT_TRUE(history.redoStack().empty());
    EXPECT_TRUE(history.undoStack().empty());
}

TEST_F(EditHistoryTest, UndoOfAManyParameterRecordRestoresTheOthersAndRedoReappliesOnlyThem)
{
    const Settings before = host.values;
    Settings after = before;
    after[kThreshold] = 0.6;
    after[kRatio] = 0.1;
    after[kMix] = 0.4;
    // Written straight into the fake, so the change makes no gestures and only the record() call
    // below tells the history about it.
    host.values = after; // as a preset load leaves it
    history.record({before, after});
    host.hostSets(kRatio, 0.3);
    host.calls.clear();

    EXPECT_EQ(history.restoreEdit(false), texts::keptOutsideChanges);
    // Ratio is at 0.3 and not at the recorded 0.1, so it is skipped. The other two are sent in
    // parameter order.
    EXPECT_EQ(host.calls, concat({gestureCalls(kThreshold, before[kThreshold]), gestureCalls(kMix, before[kMix])}));
    EXPECT_DOUBLE_EQ(host.values[kRatio], 0.3);
    ASSERT_EQ(history.redoStack().size(), 1u);
    // Ratio holds 0.3 on both sides of the redo record. Redo therefore sees no change for it,
    // leaves it alone and reports a plain redo.
    EXPECT_DOUBLE_EQ(history.redoStack().back().before[kRatio], 0.3);
    EXPECT_DOUBLE_EQ(history.redoStack().back().after[kRatio], 0.3);

    host.calls.clear();
    EXPECT_EQ(history.restoreEdit(true), texts::redid);
    EXPECT_EQ(host.calls, concat({gestureCalls(kThreshold, 0.6), gestureCalls(kMix, 0.4)}));
    EXPECT_DOUBLE_EQ(host.values[kRatio], 0.3);
}

TEST_F(EditHistoryTest, UndoNeverAddsToTheListItTookFromNorClearsTheOther)
{
    history.changeOnce(kRatio, 0.5);
    history.changeOnce(kKnee, 0.5);
    history.restoreEdit(false);
    ASSERT_EQ(history.redoStack().size(), 1u);
    history.restoreEdit(false);
    EXPECT_EQ(history.redoStack().size(), 2u);
    EXPECT_TRUE(history.undoStack().empty());
}

// --- A/B compare -----------------------------------------------------------------------------

TEST_F(EditHistoryTest, StoringMarksTheProjectChangedOnlyWhenTheSlotChanges)
{
    EXPECT_EQ(history.storeSlot(0), texts::stored[0]);
    EXPECT_EQ(history.storeSlot(0), texts::stored[0]);
    // Two stores but one dirty call: the second finds the same settings in the slot and changes
    // nothing, though it still reports success.
    EXPECT_EQ(host.calls, std::vector<HostCall>{dirtyCall()});
    ASSERT_TRUE(slots[0].has_value());
    EXPECT_EQ(*slots[0], defaultSettings);
    EXPECT_FALSE(slots[1].has_value());

    history.changeOnce(kMix, 0.5);
    host.calls.clear();
    EXPECT_EQ(history.storeSlot(0), texts::stored[0]);
    EXPECT_EQ(history.storeSlot(1), texts::stored[1]);
    // Slot 0 gets new contents and slot 1 is filled for the first time, so each store marks the
    // project once.
    EXPECT_EQ(host.calls, (std::vector<HostCall>{dirtyCall(), dirtyCall()}));
    // Storing is not an edit.
    EXPECT_EQ(history.undoStack().size(), 1u);
}

TEST_F(EditHistoryTest, RecallSendsEachChangedParameterInOrderExceptBypassAsOneUndoStep)
{
    Settings a = defaultSettings;
    a[kThreshold] = 0.4;
    a[kBypass] = 0.0;
    a[kKeyLowCut] = 0.5;
    a[kStyle] = 1.0;
    slots[0] = a;
    // Bypass now differs from the slot's 0.0, and Ratio is moved off its default so that the
    // recall has to bring it back to 0.0.
    host.hostSets(kBypass, 1.0);
    host.hostSets(kRatio, 0.2);

    EXPECT_EQ(history.recallSlot(0), texts::recalled[0]);
    EXPECT_EQ(host.calls, concat({gestureCalls(kThreshold, 0.4), gestureCalls(kRatio, 0.0),
                                  gestureCalls(kKeyLowCut, 0.5), gestureCalls(kStyle, 1.0)}));
    EXPECT_DOUBLE_EQ(host.values[kBypass], 1.0);
    ASSERT_EQ(history.undoStack().size(), 1u);

    host.calls.clear();
    // The plain undo message shows that the skipped Bypass does not count as an outside change.
    EXPECT_EQ(history.restoreEdit(false), texts::undid);
    EXPECT_DOUBLE_EQ(host.values[kThreshold], 1.0);
    EXPECT_DOUBLE_EQ(host.values[kRatio], 0.2);
    EXPECT_DOUBLE_EQ(host.values[kKeyLowCut], 0.0);
    EXPECT_DOUBLE_EQ(host.values[kStyle], 0.0);
    EXPECT_DOUBLE_EQ(host.values[kBypass], 1.0);
    EXPECT_TRUE(host.gesturesBalanced());
}

TEST_F(EditHistoryTest, RecallOfAnEmptySlotOrOfTheCurrentSettingsSendsNothing)
{
    EXPECT_TRUE(history.recallSlot(1).empty());
    EXPECT_TRUE(host.calls.empty());

    slots[1] = defaultSettings;
    // Recalling identical settings still reports success, unlike the empty slot above, which
    // returns no message.
    EXPECT_EQ(history.recallSlot(1), texts::recalled[1]);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(history.undoStack().empty());
}

TEST_F(EditHistoryTest, SlotsOutsideAAndBAreRefused)
{
    EXPECT_TRUE(history.storeSlot(2).empty());
    EXPECT_TRUE(history.storeSlot(-1).empty());
    EXPECT_TRUE(history.recallSlot(2).empty());
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(EditHistoryTest, SettingsOutsideZeroToOneAreNeverStored)
{
    // The fake takes the NaN as it is, so it becomes part of the current settings. The store is
    // refused as a whole: the slot stays empty and the project is not marked.
    host.hostSets(kMix, std::nan(""));
    EXPECT_TRUE(history.storeSlot(0).empty());
    EXPECT_FALSE(slots[0].has_value());
    EXPECT_TRUE(host.calls.empty());
}

} // namespace
} // namespace olventra::vst3
