/*
 * Checks the menu's pure logic, with no window, host or edit history: where the box goes, what a
 * row says and does, which row the pointer or arrow keys reach, and when the host's own menu runs.
 * Two tables drive the parameterized tests, one for placement and one for rows, and plain tests
 * cover the rest. The functions share the same row numbering and row height, so a change to either
 * shows up in several tests at once.
 */
#include "editor/input/context_menu_model.h"

#include "editor/user_texts.h"
#include "params/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

namespace olventra::vst3 {
namespace {

// The requested point and the corner expected after clamping. Exact float comparison is sound here
// because the expected corners are whole numbers.
struct PositionCase {
    float x, y;
    bool hostMenu;
    float menuX, menuY;
};

class MenuPosition : public ::testing::TestWithParam<PositionCase>
{};

TEST_P(MenuPosition, KeepsTheWholeBoxOnThePanel)
{
    const PositionCase c = GetParam();
    const MenuPoint p = menuPosition(c.x, c.y, c.hostMenu);
    EXPECT_EQ(p.x, c.menuX);
    EXPECT_EQ(p.y, c.menuY);
    // The box's bottom stays above y = 678 and its right edge inside the panel.
    const float rows = c.hostMenu ? 5.0f : 4.0f;
    // Rows are 31 high, so both menu sizes end exactly on the limit: 554 + 4 * 31 = 678 and 523 +
    // 5 * 31 = 678.
    EXPECT_LE(p.y + rows * menuRowHeight, 678.0f);
    EXPECT_LE(p.x + menuWidth, 1120.0f);
}

// The lowest allowed corner depends on the row count, hence 554 without the host row and 523 with
// it. Points already in range pass unchanged, and 880.5, 554.5 falls back to the limit.
// Comparisons with NaN are false, so a plain clamp would let it through; it has to end at the
// lower limits 0 and 60.
INSTANTIATE_TEST_SUITE_P(Table, MenuPosition,
                         ::testing::Values(PositionCase{1000, 600, false, 880, 554}, // Threshold, four rows
                                           PositionCase{1000, 600, true, 880, 523},  // with the host row
                                           PositionCase{10, 70, false, 10, 70},      // the graph's A/B menu
                                           PositionCase{-5, 20, true, 0, 60},        // never over the header
                                           PositionCase{880, 554, false, 880, 554},
                                           PositionCase{880.5f, 554.5f, false, 880, 554},
                                           PositionCase{NAN, NAN, false, 0, 60}));

// One row of one owner's menu, with the command, label and closing time that must agree with each
// other.
struct RowCase {
    int owner;
    int row;
    bool hostMenu;
    MenuCommand command;
    std::string_view text;
    MenuClosing closing;
};

class MenuRows : public ::testing::TestWithParam<RowCase>
{};

TEST_P(MenuRows, EachRowHasItsTextAndCommand)
{
    const RowCase c = GetParam();
    EXPECT_EQ(menuCommand(c.owner, c.row, c.hostMenu), c.command);
    EXPECT_EQ(menuRowText(c.owner, c.row, c.hostMenu), c.text);
    EXPECT_EQ(menuClosing(c.command), c.closing);
}

// Row 0 depends on the owner: continuous parameters open the value entry, two-state ones toggle.
// Rows 1 to 3 are reset, undo and redo, and row 4 exists only when the host menu is offered. An
// owner or row out of range gives the command none, an empty text and a menu that stays open.
// Labels are compared byte by byte, so the ellipsis is spelled out as its three UTF-8 bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuRows,
    ::testing::Values(
        RowCase{kThreshold, 0, false, MenuCommand::editValue, "Edit value\xE2\x80\xA6", MenuClosing::staysOpen},
        RowCase{kKeyLowCut, 0, true, MenuCommand::editValue, "Edit value\xE2\x80\xA6", MenuClosing::staysOpen},
        RowCase{kExternalKey, 0, false, MenuCommand::toggle, "Switch key source", MenuClosing::after},
        RowCase{kStyle, 0, false, MenuCommand::toggle, "Switch style", MenuClosing::after},
        RowCase{kRatio, 1, false, MenuCommand::resetToDefault, "Reset to default", MenuClosing::after},
        RowCase{kRatio, 2, false, MenuCommand::undo, "Undo last edit", MenuClosing::before},
        RowCase{kRatio, 3, false, MenuCommand::redo, "Redo last edit", MenuClosing::before},
        RowCase{kRatio, 4, true, MenuCommand::hostMenu, "Host automation menu\xE2\x80\xA6", MenuClosing::before},
        RowCase{kRatio, 4, false, MenuCommand::none, "", MenuClosing::staysOpen},
        RowCase{kRatio, 5, true, MenuCommand::none, "", MenuClosing::staysOpen},
        RowCase{kRatio, -1, true, MenuCommand::none, "", MenuClosing::staysOpen},
        RowCase{abMenuOwner, 0, false, MenuCommand::storeA, "Store settings as A", MenuClosing::before},
        RowCase{abMenuOwner, 1, false, MenuCommand::storeB, "Store settings as B", MenuClosing::before},
        RowCase{abMenuOwner, 2, false, MenuCommand::recallA, "Recall settings A", MenuClosing::before},
        RowCase{abMenuOwner, 3, false, MenuCommand::recallB, "Recall settings B", MenuClosing::before},
        // The A/B menu never has a host row, even if asked.
        RowCase{abMenuOwner, 4, true, MenuCommand::none, "", MenuClosing::staysOpen},
        RowCase{13, 0, false, MenuCommand::none, "", MenuClosing::staysOpen},
        RowCase{-1, 0, false, MenuCommand::none, "", MenuClosing::staysOpen}));

TEST(ContextMenu, RowCountFollowsTheHostRowAndTheValueEntry)
{
    EXPECT_EQ(menuRowCount(kThreshold, false), 4);
    EXPECT_EQ(menuRowCount(kThreshold, true), 5);
    EXPECT_EQ(menuRowCount(abMenuOwner, true), 4);
    // With the last argument true the menu shrinks to two rows, and the host row no longer counts.
    EXPECT_EQ(menuRowCount(kThreshold, true, true), 2);
    EXPECT_EQ(menuRowCount(-1, true), 0);
    EXPECT_TRUE(hasHostRow(kBypass, true));
    EXPECT_FALSE(hasHostRow(kBypass, false));
    EXPECT_FALSE(hasHostRow(abMenuOwner, true));
}

TEST(ContextMenu, EmptyListsAndSlotsGreyTheirRowsOnly)
{
    // The flags stand in the order undo, redo, slot A, slot B. Rows that depend on none of them,
    // such as reset or store, stay enabled when all are false.
    const MenuAvailability none{};
    const MenuAvailability all{true, true, true, true};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(menuRowEnabled(kMix, row, none), row == 0 || row == 1 || row == 4) << row;
        EXPECT_TRUE(menuRowEnabled(kMix, row, all)) << row;
    }
    EXPECT_TRUE(menuRowEnabled(abMenuOwner, 0, none));
    EXPECT_TRUE(menuRowEnabled(abMenuOwner, 1, none));
    EXPECT_FALSE(menuRowEnabled(abMenuOwner, 2, none));
    EXPECT_FALSE(menuRowEnabled(abMenuOwner, 3, none));
    // Only slot A is filled, so recall A is enabled while recall B stays grey.
    EXPECT_TRUE(menuRowEnabled(abMenuOwner, 2, MenuAvailability{false, false, true, false}));
    EXPECT_FALSE(menuRowEnabled(abMenuOwner, 3, MenuAvailability{false, false, true, false}));
    EXPECT_TRUE(menuRowEnabled(kMix, 2, MenuAvailability{true, false, false, false}));
    EXPECT_FALSE(menuRowEnabled(kMix, 3, MenuAvailability{true, false, false, false}));
}

TEST(ContextMenu, PointerFindsRowsInsideTheBoxOnly)
{
    const MenuPoint menu{100, 200};
    EXPECT_EQ(menuRowAt(menu, 4, 100, 200), 0);
    // A row includes its top edge and excludes its bottom: row 0 covers y from 200 up to but not
    // including 231. The right edge at 100 + 238 still counts as inside.
    EXPECT_EQ(menuRowAt(menu, 4, 338, 230.9f), 0);
    EXPECT_EQ(menuRowAt(menu, 4, 200, 231), 1);
    EXPECT_EQ(menuRowAt(menu, 4, 200, 323.9f), 3);
    EXPECT_EQ(menuRowAt(menu, 4, 200, 324), -1); // below four rows
    EXPECT_EQ(menuRowAt(menu, 5, 200, 324), 4);  // the host row
    EXPECT_EQ(menuRowAt(menu, 4, 99.9f, 210), -1);
    EXPECT_EQ(menuRowAt(menu, 4, 338.1f, 210), -1);
    EXPECT_EQ(menuRowAt(menu, 4, 200, 199.9f), -1);
}

TEST(ContextMenu, UpAndDownWrapOverTheRows)
{
    EXPECT_EQ(stepMenuRow(0, -1, 4), 3);
    EXPECT_EQ(stepMenuRow(3, +1, 4), 0);
    EXPECT_EQ(stepMenuRow(3, +1, 5), 4);
    EXPECT_EQ(stepMenuRow(4, +1, 5), 0);
    EXPECT_EQ(stepMenuRow(1, +1, 2), 0);
    // With no rows there is nothing to wrap over, and a plain modulo would divide by zero; the
    // result stays 0.
    EXPECT_EQ(stepMenuRow(0, +1, 0), 0);
}

TEST(ContextMenu, HostMenuOpensAtTheCornerInWindowPixels)
{
    // At the design size of 1120 x 680 the scale is 1, so the position comes back unchanged.
    EXPECT_EQ(hostMenuPixel({880, 523}, 1120, 680).x, 880);
    EXPECT_EQ(hostMenuPixel({880, 523}, 1120, 680).y, 523);
    // 840 x 510: 0.75 of the design position, truncated toward zero.
    EXPECT_EQ(hostMenuPixel({101, 61}, 840, 510).x, 75);
    // 61 * 0.75 is 45.75; rounding to nearest would give 46 instead.
    EXPECT_EQ(hostMenuPixel({101, 61}, 840, 510).y, 45);
}

TEST(ContextMenu, HostMenuRunsOnlyWithItems)
{
    // The arguments are, in order, whether the interface exists, whether it gave a menu, and how
    // many items that menu holds.
    EXPECT_TRUE(hostMenuRuns(true, true, 3));
    EXPECT_FALSE(hostMenuRuns(true, true, 0));   // empty menu
    EXPECT_FALSE(hostMenuRuns(true, false, 0));  // no menu
    EXPECT_FALSE(hostMenuRuns(false, false, 0)); // no interface
    EXPECT_EQ(texts::hostMenuEmpty, "This host supplied no actions for the control.");
}

TEST(ContextMenu, GraphMenuAreaEndsAboveTheDialRows)
{
    // The top edge at 60 is inside and the bottom edge at 535 is outside. With the last argument
    // true the bottom edge moves up, to somewhere between 420.9 and 421.5.
    EXPECT_TRUE(inGraphMenuArea(10, 70, false));
    EXPECT_TRUE(inGraphMenuArea(1041.8334f, 60, false));
    EXPECT_FALSE(inGraphMenuArea(1042, 100, false));
    EXPECT_FALSE(inGraphMenuArea(500, 59.9f, false));
    EXPECT_TRUE(inGraphMenuArea(500, 534.9f, false));
    EXPECT_FALSE(inGraphMenuArea(500, 535, false));
    EXPECT_TRUE(inGraphMenuArea(500, 420.9f, true));
    EXPECT_FALSE(inGraphMenuArea(500, 421.5f, true));
}

TEST(ContextMenu, KeyboardMenuOpensInsideTheFocusRectangle)
{
    const MenuPoint p = keyboardMenuPoint(0, 535, 173.6389f, 110);
    // The point lies 24% across and 36% down the rectangle, here about 41.67 and 574.6.
    // EXPECT_FLOAT_EQ allows for rounding in the products.
    EXPECT_FLOAT_EQ(p.x, 0.24f * 173.6389f);
    EXPECT_FLOAT_EQ(p.y, 535 + 0.36f * 110);
}

} // namespace
} // namespace olventra::vst3
