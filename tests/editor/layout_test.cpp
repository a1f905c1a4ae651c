// Where the panel's controls are: the hit test, the focus rectangles and the header cells.
#include "editor/layout/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

namespace olventra::vst3::editor {
namespace {

TEST(Hit, ControlUnderADesignPoint)
{
    const struct {
        float x, y;
        bool advanced;
        int id;
    } cases[] = {
        {100, 30, false, -1},                                    // brand and logo: nothing
        {277.82224f, 30, false, 0},                              // save
        {277.8f, 30, false, -1},      {347.2778f, 30, false, 1}, // previous
        {416.7333f, 30, false, 1},                               // last point of cell 1
        {416.73334f, 30, false, -1},                             // left edge of the name cell
        {600, 30, false, -1},                                    // the name cell never acts
        {694.5556f, 30, false, 3},    {764.0111f, 30, false, 4}, {833.4667f, 30, false, 5},
        {902.92224f, 30, false, 6},   {972.3778f, 30, false, 7}, {1041.8f, 59.9f, false, 7},
        {1041.8334f, 30, false, -1}, // the VST3 column
        {500, 300, false, -1},       // the graph is decided by position elsewhere
        {500, 500, false, -1},       // graph while the advanced row is closed
        {500, 500, true, 28},        // External Key, slot 2 of the advanced row
        {500, 422.9f, true, -1},     // the advanced row's top line
        {0, 423, true, 22},          // Knee
        {1041.8f, 534.9f, true, 31}, // Style
        {0, 535, false, 20},         // Threshold
        {173.6389f, 600, false, 21}, // Ratio
        {1041.83f, 600, false, 26},  // Makeup, last point of the row
        {1041.8334f, 600, false, -1}, {-0.01f, 600, false, -1},  {500, 644.9f, false, 23}, // Attack, bottom of the row
        {500, 645, false, -1},                                                             // status line
        {1110, 670, false, -1}, // grip: handled by the window, not a control
    };
    for (const auto& c : cases)
        EXPECT_EQ(hit(c.x, c.y, c.advanced), c.id) << c.x << ", " << c.y << (c.advanced ? " advanced" : "");
}

TEST(Hit, NeverTheNameCellOrTheGraphAnywhere)
{
    for (float y = -10.0f; y < 700.0f; y += 7.0f)
        for (float x = -10.0f; x < 1130.0f; x += 7.0f)
            for (bool advanced : {false, true}) {
                const int id = hit(x, y, advanced);
                EXPECT_TRUE(id == -1 || isCell(id) || isDial(id)) << x << ", " << y;
                EXPECT_NE(id, nameCell);
                EXPECT_NE(id, graphControl);
            }
}

TEST(Hit, NotANumberHitsNothing)
{
    EXPECT_EQ(hit(std::nanf(""), 600, false), -1);
    EXPECT_EQ(hit(500, std::nanf(""), false), -1);
}

void expectRect(glass::RectF actual, glass::RectF expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
    EXPECT_NEAR(actual.width, expected.width, 1e-3) << what;
    EXPECT_NEAR(actual.height, expected.height, 1e-3) << what;
}

TEST(FocusBounds, RectanglesOfEveryKindOfControl)
{
    const struct {
        int id;
        bool advanced;
        glass::RectF rect;
        const char* what;
    } cases[] = {
        {0, false, {277.8222f, 0, 69.4556f, 60}, "save cell"},
        {2, false, {416.7333f, 0, 277.8222f, 60}, "name cell"},
        {7, false, {972.3778f, 0, 69.4556f, 60}, "power cell"},
        {8, false, {0, 60, W, 475}, "graph"},
        {8, true, {0, 60, W, 362}, "squeezed graph"},
        {20, false, {0, 535, 173.6389f, 110}, "Threshold"},
        {26, true, {5 * 173.6389f, 535, 173.6389f, 110}, "Makeup"},
        {22, true, {0, 423, 208.36667f, 110}, "Knee, row open"},
        {22, false, {}, "Knee, row closed"},
        {31, true, {4 * 208.36667f, 423, 208.36667f, 110}, "Style"},
        {29, true, {}, "Bypass has no dial"},
        {12, false, {}, "the compare menu"},
        {-1, false, {}, "nothing"},
        {32, true, {}, "past the last dial"},
    };
    for (const auto& c : cases)
        expectRect(focusBounds(c.id, c.advanced), c.rect, c.what);
}

TEST(Cells, FifteenColumnGridOverTheWorkingArea)
{
    // At 1120 design units one unit is one pixel: the cells' edges, written out, are the ones the
    // hit test uses. Columns are 69.4556 wide; the name cell spans four.
    const struct {
        int id;
        float left;
        float right;
    } expected[] = {
        {saveCell, 277.8222f, 347.2778f}, {previousCell, 347.2778f, 416.7333f}, {nameCell, 416.7333f, 694.5556f},
        {nextCell, 694.5556f, 764.0111f}, {browseCell, 764.0111f, 833.4667f},   {advancedCell, 833.4667f, 902.9222f},
        {helpCell, 902.9222f, 972.3778f}, {bypassCell, 972.3778f, 1041.8334f},
    };
    ASSERT_EQ(std::size(expected), brim::chrome::cells.size());
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const brim::chrome::Cell& cell = brim::chrome::cells[i];
        const glass::RectF r = cell.rect();
        EXPECT_EQ(cell.id, expected[i].id);
        EXPECT_NEAR(r.x, expected[i].left, 1e-3) << "cell " << cell.id;
        EXPECT_NEAR(r.x + r.width, expected[i].right, 1e-3) << "cell " << cell.id;
        EXPECT_EQ(r.y, 0.0f);
        EXPECT_EQ(r.height, 60.0f);
    }
}

TEST(Grip, BottomRightCorner)
{
    EXPECT_TRUE(inGrip(1096, 657));
    EXPECT_TRUE(inGrip(1119, 679));
    EXPECT_FALSE(inGrip(1095.9f, 670));
    EXPECT_FALSE(inGrip(1110, 656.9f));
}

} // namespace
} // namespace olventra::vst3::editor
