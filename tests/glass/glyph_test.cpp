#include "glass/glyph.h"

#include "glass/canvas.h"

#include <gtest/gtest.h>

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
        olventra::glass::glyph(canvas.cr(), static_cast<EqGlyph>(kind), {32, 32}, ink, 24);
        ASSERT_TRUE(canvas.healthy());
        // The 24-unit box spans 20..44; the round pen reaches 0.725 beyond a figure.
        EXPECT_GT(canvas.countOther(19, 19, 45, 45, background), 20);
        EXPECT_EQ(canvas.countOther(0, 0, 64, 18, background), 0);
        EXPECT_EQ(canvas.countOther(0, 46, 64, 64, background), 0);
        EXPECT_EQ(canvas.countOther(0, 0, 18, 64, background), 0);
        EXPECT_EQ(canvas.countOther(46, 0, 64, 64, background), 0);
    }
}

TEST(Glyph, KindsOutsideTheTableDrawNothing)
{
    for (const int kind : {-1, 21, 1000}) {
        Canvas canvas(64, 64, background);
        olventra::glass::glyph(canvas.cr(), static_cast<EqGlyph>(kind), {32, 32}, ink, 24);
        EXPECT_EQ(canvas.countOther(0, 0, 64, 64, background), 0) << "kind " << kind;
        EXPECT_TRUE(canvas.healthy());
    }
}

TEST(Glyph, DegenerateSizesLeaveTheContextUsable)
{
    Canvas canvas(64, 64, background);
    olventra::glass::glyph(canvas.cr(), EqGlyph::Save, {32, 32}, ink, 0.0f);
    olventra::glass::glyph(canvas.cr(), EqGlyph::Save, {32, 32}, ink, -3.0f);
    EXPECT_TRUE(canvas.healthy());
    EXPECT_EQ(canvas.countOther(0, 0, 64, 64, background), 0);
    olventra::glass::glyph(canvas.cr(), EqGlyph::Save, {32, 32}, ink, 20.0f);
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
        olventra::glass::glyph(canvas.cr(), EqGlyph::Curve, {64, 64}, 0xffffffff, size);
        const double unit = size / 24.0;
        const int row = static_cast<int>(64 - size / 2 + 13 * unit);
        const int column = static_cast<int>(64 - size / 2 + 15 * unit);
        EXPECT_NEAR(columnCoverage(canvas, column, row - 3, row + 4), 1.45, 0.12) << "size " << size;
    }
}

TEST(Glyph, InfoDotIsDrawnByTheRoundCaps)
{
    Canvas canvas(48, 48, 0xff000000);
    olventra::glass::glyph(canvas.cr(), EqGlyph::Info, {24, 24}, 0xffffffff, 24);
    // Grid (12, 7) at centre (24, 24) size 24 lies at (24, 19); the pixel there is covered.
    EXPECT_GT((canvas.pixel(24, 18) >> 8) & 0xFF, 100u);
    // Between the dot and the stem (grid y 9) the pen leaves a gap.
    EXPECT_LT((canvas.pixel(24, 21) >> 8) & 0xFF, 40u);
}

} // namespace
