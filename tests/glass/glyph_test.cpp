#include "glass/glyph.h"

#include "glass/test_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using olventra::glass::EqGlyph;
using olventra::testing::Canvas;

constexpr std::uint32_t background = 0xff242526;
constexpr std::uint32_t ink = 0xffe8eaee;

TEST(Glyph, EveryKindDrawsInsideItsBoxAndNothingOutside)
{
    for (int kind = 0; kind <= 20; ++kind) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        Canvas canvas(64, 64, background);
        olventra::glass::glyph(canvas.drawing(), static_cast<EqGlyph>(kind), {32, 32}, ink, 24);
        ASSERT_TRUE(canvas.healthy());
        // The 24-unit box spans 20..44; the round pen reaches 0.725 beyond a figure.
        EXPECT_GT(canvas.countOther(19, 19, 45, 45, background), 20);
        EXPECT_EQ(canvas.countOther(0, 0, 64, 18, background), 0);
        EXPECT_EQ(canvas.countOther(0, 46, 64, 64, background), 0);
        EXPECT_EQ(canvas.countOther(0, 0, 18, 64, background), 0);
        EXPECT_EQ(canvas.countOther(46, 0, 64, 64, background), 0);
    }
}

// Points on the 24-unit grid that each figure passes through, and points it must leave empty.
TEST(Glyph, FiguresPassThroughTheirGridPoints)
{
    const struct {
        EqGlyph kind;
        float x;
        float y;
        bool inked;
    } probes[] = {
        {EqGlyph::Bell, 5, 12, true},
        {EqGlyph::Bell, 12, 6, true},
        {EqGlyph::Bell, 20, 12, true},
        {EqGlyph::Bell, 12, 12, false},
        {EqGlyph::BoxArrowRight, 3, 12, true},
        {EqGlyph::BoxArrowRight, 17, 12, true},
        {EqGlyph::BoxArrowRight, 19, 8, false},
        {EqGlyph::ArrowIntoBox, 2, 12, true},
        {EqGlyph::ArrowIntoBox, 21, 12, true},
        {EqGlyph::ArrowIntoBox, 6, 6, false},
        {EqGlyph::DoubleArrow, 12, 12, true},
        {EqGlyph::DoubleArrow, 3, 12, true},
        {EqGlyph::DoubleArrow, 6, 6, false},
        {EqGlyph::StepUp, 9, 12, true},
        {EqGlyph::StepUp, 15, 12, false},
        {EqGlyph::FallOff, 5, 5, true},
        {EqGlyph::FallOff, 22, 19, true},
        {EqGlyph::FallOff, 5, 15, false},
        {EqGlyph::Power, 12, 5, true},
        {EqGlyph::Power, 12, 18.25f, true},
        {EqGlyph::Power, 19, 11.25f, true},
        {EqGlyph::Power, 9.61f, 4.67f, false}, // the gap at the top
        {EqGlyph::Dots, 7, 12, true},
        {EqGlyph::Dots, 9, 12, false},
        {EqGlyph::PlusOverBars, 12, 7.5f, true},
        {EqGlyph::PlusOverBars, 6, 20, true},
        {EqGlyph::PlusOverBars, 5, 12, false},
        {EqGlyph::Hump, 12, 6, true},
        {EqGlyph::Hump, 12, 14, false},
        {EqGlyph::Plateau, 12, 7, true},
        {EqGlyph::Plateau, 12, 12, false},
        {EqGlyph::TwoCircles, 3, 12, true},
        {EqGlyph::TwoCircles, 21, 12, true},
        {EqGlyph::TwoCircles, 8.5f, 12, false},
        {EqGlyph::ChevronDown, 12, 15, true},
        {EqGlyph::ChevronDown, 12, 9, false},
        {EqGlyph::Headphones, 12, 3.5f, true},
        {EqGlyph::Headphones, 3, 15, true},
        {EqGlyph::Headphones, 12, 18.5f, false},
        {EqGlyph::Save, 4, 12, true},
        {EqGlyph::Save, 11.5f, 9, true},
        {EqGlyph::Save, 12, 12, false},
        {EqGlyph::ChevronLeft, 8, 12, true},
        {EqGlyph::ChevronLeft, 13, 12, false},
        {EqGlyph::ChevronRight, 16, 12, true},
        {EqGlyph::ChevronRight, 11, 12, false},
        {EqGlyph::List, 8, 12, true},
        {EqGlyph::List, 14, 9, true},
        {EqGlyph::List, 14, 11.5f, false},
        {EqGlyph::Info, 12, 7, true},
        {EqGlyph::Info, 12, 14, true},
        {EqGlyph::Info, 12, 9, false},
    };
    for (const auto& p : probes) {
        // Size 48 centred at (32, 32): grid (x, y) lies at (8 + 2x, 8 + 2y).
        Canvas canvas(64, 64, 0xff000000);
        olventra::glass::glyph(canvas.drawing(), p.kind, {32, 32}, 0xffffffff, 48);
        const double x = 8 + 2.0 * p.x;
        const double y = 8 + 2.0 * p.y;
        // The brightest of the pixels touching the point: a 1.45-unit pen half-covers at least one.
        std::uint32_t brightest = 0;
        for (const double dx : {-0.5, 0.0})
            for (const double dy : {-0.5, 0.0})
                brightest = std::max(brightest,
                                     (canvas.pixel(static_cast<int>(x + dx), static_cast<int>(y + dy)) >> 8) & 0xFFu);
        if (p.inked)
            EXPECT_GT(brightest, 60u) << "kind " << static_cast<int>(p.kind) << " at " << p.x << ", " << p.y;
        else
            EXPECT_LT(brightest, 10u) << "kind " << static_cast<int>(p.kind) << " at " << p.x << ", " << p.y;
    }
}

TEST(Glyph, KindsOutsideTheTableDrawNothing)
{
    for (const int kind : {-1, 21, 1000}) {
        Canvas canvas(64, 64, background);
        olventra::glass::glyph(canvas.drawing(), static_cast<EqGlyph>(kind), {32, 32}, ink, 24);
        EXPECT_EQ(canvas.countOther(0, 0, 64, 64, background), 0) << "kind " << kind;
        EXPECT_TRUE(canvas.healthy());
    }
}

TEST(Glyph, DegenerateSizesLeaveTheContextUsable)
{
    Canvas canvas(64, 64, background);
    olventra::glass::glyph(canvas.drawing(), EqGlyph::Save, {32, 32}, ink, 0.0f);
    olventra::glass::glyph(canvas.drawing(), EqGlyph::Save, {32, 32}, ink, -3.0f);
    EXPECT_TRUE(canvas.healthy());
    EXPECT_EQ(canvas.countOther(0, 0, 64, 64, background), 0);
    olventra::glass::glyph(canvas.drawing(), EqGlyph::Save, {32, 32}, ink, 20.0f);
    EXPECT_GT(canvas.countOther(0, 0, 64, 64, background), 0);
}

// Summed coverage of one pixel column between two rows: the stroke's thickness in pixels.
double columnCoverage(const Canvas& canvas, int x, int y0, int y1)
{
    double sum = 0.0;
    for (int y = y0; y < y1; ++y)
        sum += ((canvas.pixel(x, y) >> 8) & 0xFF) / 255.0; // green channel, white on black
    return sum;
}

TEST(Glyph, PenKeepsItsWorldWidthAtEverySize)
{
    // Curve's straight figure runs along grid row 13; at grid column 15 its bent figure is
    // five rows above.
    for (const float size : {24.0f, 48.0f, 96.0f}) {
        Canvas canvas(128, 128, 0xff000000);
        olventra::glass::glyph(canvas.drawing(), EqGlyph::Curve, {64, 64}, 0xffffffff, size);
        const double unit = size / 24.0;
        const int row = static_cast<int>(64 - size / 2 + 13 * unit);
        const int column = static_cast<int>(64 - size / 2 + 15 * unit);
        EXPECT_NEAR(columnCoverage(canvas, column, row - 3, row + 4), 1.45, 0.12) << "size " << size;
    }
}

TEST(Glyph, InfoDotIsDrawnByTheRoundCaps)
{
    Canvas canvas(48, 48, 0xff000000);
    olventra::glass::glyph(canvas.drawing(), EqGlyph::Info, {24, 24}, 0xffffffff, 24);
    // Grid (12, 7) at centre (24, 24) size 24 lies at (24, 19); the pixel there is covered.
    EXPECT_GT((canvas.pixel(24, 18) >> 8) & 0xFF, 100u);
    // Between the dot and the stem (grid y 9) the pen leaves a gap.
    EXPECT_LT((canvas.pixel(24, 21) >> 8) & 0xFF, 40u);
}

} // namespace
