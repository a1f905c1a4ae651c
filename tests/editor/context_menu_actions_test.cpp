/*
 * Performs context menu commands and checks what reaches the host. select() turns an owner and a
 * row into a command and runs it on dial input and numeric entry, with one edit history behind
 * them and a fake host that logs calls. Many tests compare the whole log, so an extra, missing or
 * reordered call fails as surely as a wrong value.
 */
#include "editor/input/context_menu_actions.h"

#include "editor/parameter_access_fake.h"
#include "editor/user_texts.h"

#include <gtest/gtest.h>

namespace olventra::vst3 {
namespace {

using testing::concat;
using testing::dirtyCall;
using testing::gestureCalls;
using testing::HostCall;
using testing::ParameterAccessFake;

class MenuActionsTest : public ::testing::Test
{
protected:
    ParameterAccessFake host;
    Slots slots;
    // Members are constructed in declaration order, so host and slots must stay above history, and
    // history above dials.
    EditHistory history{host, slots};
    DialInput dials{history};
    NumericEntry entry;

    std::string_view select(int owner, int row, bool hostMenu = false)
    {
        return performMenuCommand(menuCommand(owner, row, hostMenu), owner, dials, entry);
    }

    // Runs after each test, so a gesture left unbalanced fails even a test that never looks at the
    // log.
    void TearDown() override { EXPECT_TRUE(host.gesturesBalanced()); }
};

TEST_F(MenuActionsTest, EditValueOpensThePrefilledEntryAndSendsNothing)
{
    EXPECT_TRUE(select(kThreshold, 0).empty());
    EXPECT_TRUE(entry.open());
    EXPECT_EQ(entry.param(), kThreshold);
    EXPECT_EQ(entry.text(), "0.000");
    EXPECT_TRUE(entry.selected());
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(MenuActionsTest, StyleRowTogglesAndNeverOpensTheEntry)
{
    host.hostSets(kStyle, 1.0);
    select(kStyle, 0);
    EXPECT_FALSE(entry.open());
    EXPECT_EQ(host.calls, gestureCalls(kStyle, 0.0));
    select(kExternalKey, 0);
    EXPECT_EQ(host.values[kExternalKey], 1.0);
}

TEST_F(MenuActionsTest, ResetRowIsOneEditToTheDefault)
{
    host.hostSets(kRange, 0.1);
    select(kRange, 1);
    EXPECT_EQ(host.calls, gestureCalls(kRange, 0.75));
    EXPECT_EQ(history.undoStack().size(), 1u);
}

TEST_F(MenuActionsTest, UndoWithAnEmptyHistoryChangesNothing)
{
    EXPECT_TRUE(select(kMix, 2).empty());
    EXPECT_TRUE(select(kMix, 3).empty());
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(MenuActionsTest, UndoAndRedoRowsWalkTheHistory)
{
    host.hostSets(kRange, 0.1);
    select(kRange, 1);
    host.calls.clear();
    EXPECT_EQ(select(kMix, 2), texts::undid);
    EXPECT_EQ(select(kMix, 3), texts::redid);
    EXPECT_EQ(host.calls, concat({gestureCalls(kRange, 0.1), gestureCalls(kRange, 0.75)}));
}

TEST_F(MenuActionsTest, HostRowLeavesTheValuesToTheHost)
{
    EXPECT_TRUE(select(kMix, 4, true).empty());
    EXPECT_TRUE(host.calls.empty());
    EXPECT_FALSE(entry.open());
}

TEST_F(MenuActionsTest, ABRowsStoreAndRecall)
{
    EXPECT_EQ(select(abMenuOwner, 0), texts::stored[0]);
    host.hostSets(kKnee, 0.4);
    EXPECT_EQ(select(abMenuOwner, 1), texts::stored[1]);
    EXPECT_EQ(select(abMenuOwner, 2), texts::recalled[0]);
    EXPECT_EQ(host.values[kKnee], 0.0);
    EXPECT_EQ(select(abMenuOwner, 3), texts::recalled[1]);
    EXPECT_EQ(host.values[kKnee], 0.4);
    // hostSets() adds nothing to the log. Each store costs one dirty call; each recall sends a
    // gesture for kKnee alone, the one value that differs between the slots.
    EXPECT_EQ(host.calls, concat({{dirtyCall(), dirtyCall()}, gestureCalls(kKnee, 0.0), gestureCalls(kKnee, 0.4)}));
}

TEST_F(MenuActionsTest, RecallRowsOfEmptySlotsDoNothing)
{
    EXPECT_TRUE(select(abMenuOwner, 2).empty());
    EXPECT_TRUE(select(abMenuOwner, 3).empty());
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(MenuActionsTest, TypedValueAppliesOnceOrStaysOpenForCorrection)
{
    select(kThreshold, 0);
    // The prefilled text is selected, so the first character replaces it and the entry ends up as
    // -80.001.
    for (char32_t c : {U'-', U'8', U'0', U'.', U'0', U'0', U'1'}) {
        entry.type(c);
    }
    EXPECT_FALSE(applyNumericEntry(entry, history));
    EXPECT_TRUE(entry.open());
    EXPECT_TRUE(host.calls.empty());

    // Without the last digit the text is -80.00, the bottom of the range, which normalizes to 0.0.
    entry.backspace();
    EXPECT_TRUE(applyNumericEntry(entry, history));
    EXPECT_FALSE(entry.open());
    EXPECT_EQ(host.calls, gestureCalls(kThreshold, 0.0));
    EXPECT_EQ(history.undoStack().size(), 1u);
    // The entry is closed by now, so applying again is refused.
    EXPECT_FALSE(applyNumericEntry(entry, history));
}

} // namespace
} // namespace olventra::vst3
