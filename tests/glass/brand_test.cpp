/*
 * Draws the emblem and the logo on canvases filled with one known colour and reads pixels back, so
 * a pixel that still has that colour counts as untouched. The emblem goes straight through draw(),
 * while the logo is first opened by openLogo() and then handed to drawLogo() with a box. An opened
 * logo keeps a shrunk copy between draws, so the order of draws matters where that copy is
 * compared with a direct drawing. Tests share no canvas and no logo.
 */
#include "glass/brand.h"

#include "glass/test_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

using olventra::testing::Canvas;

constexpr std::uint32_t background = 0xff242526;

TEST(Emblem, FivePolygonsInTheirColoursOnTheGrid)
{
    // At 64 × 64 the grid is drawn unscaled, offset by the box's corner.
    Canvas canvas(100, 100, background);
    olventra::brand::draw(canvas.drawing(), 20, 10, 64, 64);
    const struct {
        int gridX;
        int gridY;
        std::uint32_t colour;
    } probes[] = {
        {32, 56, 0xFF5DD5C1}, // the hexagon
        {25, 36, 0xFFC3FFED}, // the rising stroke
        {44, 27, 0xFF38B5AD}, // the flat stroke
        {16, 38, 0xFFEDFFF7}, // the rising stroke's facet
        {44, 22, 0xFF5CE3C8}, // the flat stroke's facet
        {2, 2, background},   // outside the hexagon's corner
    };
    for (const auto& p : probes)
        EXPECT_EQ(canvas.pixel(20 + p.gridX, 10 + p.gridY), p.colour) << p.gridX << ", " << p.gridY;
}

TEST(Emblem, ScalesWithItsBox)
{
    Canvas canvas(60, 60, background);
    olventra::brand::draw(canvas.drawing(), 12, 15.5f, 30, 30); // where the header draws it
    // Row 56 of the grid becomes 56 · 30/64 = 26.25, and 15.5 + 26.25 = 41.75 lies in pixel row
    // 41, which is 15 + 26.
    EXPECT_EQ(canvas.pixel(12 + 15, 15 + 26), 0xFF5DD5C1u);     // grid (32, 56) · 30/64
    // The box spans y = 15.5 to 45.5, so rows 15 and 45 may be partly covered and are left out of
    // these counts.
    EXPECT_EQ(canvas.countOther(0, 0, 60, 15, background), 0);
    EXPECT_EQ(canvas.countOther(0, 0, 12, 60, background), 0);
    EXPECT_EQ(canvas.countOther(0, 46, 60, 60, background), 0);
}

TEST(Logo, EmbeddedPictureDecodesAt1024By294)
{
    const auto& bytes = brim::chrome::brimAudio;
    ASSERT_GT(bytes.size(), 8u);
    constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), bytes.begin()));
    const auto logo = olventra::brand::openLogo();
    ASSERT_TRUE(logo);
    ASSERT_TRUE(logo->picture);
    EXPECT_EQ(logo->picture->width(), 1024);
    EXPECT_EQ(logo->picture->height(), 294);
    cairo_surface_t* surface = olventra::glass::cairoSurface(*logo->picture);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(cairo_image_surface_get_format(surface), CAIRO_FORMAT_ARGB32);
}

TEST(Logo, KeepsItsAspectCentredInTheBox)
{
    // The header's box (200, 19, 71, 24), drawn four times enlarged: the picture is 71 wide and
    // 20.38 high, so 1.81 units above and below stay empty.
    Canvas canvas(1120, 200, background);
    cairo_scale(canvas.cr(), 4, 4);
    const auto logo = olventra::brand::openLogo();
    // The width decides the scale, as 71/1024 = 0.0693 is less than 24/294 = 0.0816. The picture
    // then begins at y = 20.81, or 83.2 on the canvas, so row 83 is the first it may touch.
    olventra::brand::drawLogo(canvas.drawing(), logo.get(), {200, 19, 71, 24});
    EXPECT_EQ(canvas.countOther(0, 0, 1120, 83, background), 0);      // above 19 + 1.81
    EXPECT_EQ(canvas.countOther(0, 169, 1120, 200, background), 0);   // below 43 − 1.81
    EXPECT_EQ(canvas.countOther(0, 0, 800, 200, background), 0);      // left of the box
    EXPECT_EQ(canvas.countOther(1084, 0, 1120, 200, background), 0);  // right of the box
    EXPECT_GT(canvas.countOther(800, 83, 860, 169, background), 500); // the mark at its left end
    EXPECT_GT(canvas.countOther(1000, 83, 1084, 169, background), 0); // the lettering reaches the right half
}

TEST(Brand, NonFiniteBoxesDrawNothingAndKeepTheContextUsable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Canvas canvas(300, 60, background);
    // A real logo is passed, so an untouched canvas below is owed to the box and not to a missing
    // picture.
    const auto logo = olventra::brand::openLogo();
    olventra::brand::draw(canvas.drawing(), nan, 15.5f, 30, 30);
    olventra::brand::draw(canvas.drawing(), 12, 15.5f, inf, 30);
    olventra::brand::drawLogo(canvas.drawing(), logo.get(), {nan, 19, 71, 24});
    olventra::brand::drawLogo(canvas.drawing(), logo.get(), {200, 19, inf, 24});
    EXPECT_TRUE(canvas.healthy());
    EXPECT_EQ(canvas.countOther(0, 0, 300, 60, background), 0);
    // A cairo context that has met an error ignores later drawing, so a normal box comes last to
    // show that this one still paints.
    olventra::brand::draw(canvas.drawing(), 12, 15.5f, 30, 30);
    EXPECT_GT(canvas.countOther(0, 0, 60, 60, background), 0);
}

// The logo filtered straight from the full picture, as a reference for the kept shrunk copy.
void drawLogoDirectly(cairo_t* cr, cairo_surface_t* logo, double x, double y, double w, double h)
{
    const double scale = std::min(w / 1024.0, h / 294.0);
    cairo_save(cr);
    cairo_translate(cr, x + (w - 1024.0 * scale) / 2.0, y + (h - 294.0 * scale) / 2.0);
    cairo_scale(cr, scale, scale);
    // Set after the scaling, since cairo ties a source to the user space in force at this call;
    // the picture thus shrinks together with the rectangle.
    cairo_set_source_surface(cr, logo, 0.0, 0.0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0.0, 0.0, 1024.0, 294.0);
    cairo_fill(cr);
    cairo_restore(cr);
}

TEST(Logo, KeptShrunkCopyDrawsWhatFilteringTheWholePictureDraws)
{
    const auto logo = olventra::brand::openLogo();
    // The logo outlives the loop, so from the second scale on it may hold a copy made for another
    // scale. The return to 1.0 covers going back.
    for (const double windowScale : {1.0, 0.75, 0.8660714, 1.0}) {
        Canvas direct(300, 60, background);
        Canvas kept(300, 60, background);
        cairo_scale(direct.cr(), windowScale, windowScale);
        cairo_scale(kept.cr(), windowScale, windowScale);
        drawLogoDirectly(direct.cr(), olventra::glass::cairoSurface(*logo->picture), 200, 19, 71, 24);
        olventra::brand::drawLogo(kept.drawing(), logo.get(), {200, 19, 71, 24});
        olventra::brand::drawLogo(kept.drawing(), logo.get(), {200, 19, 71, 24}); // again, from the kept copy
        // By now the copy for this scale has been made, so equal pixels show that making it and
        // reusing it give the same result.
        Canvas once(300, 60, background);
        cairo_scale(once.cr(), windowScale, windowScale);
        olventra::brand::drawLogo(once.drawing(), logo.get(), {200, 19, 71, 24});
        olventra::brand::drawLogo(once.drawing(), logo.get(), {200, 19, 71, 24});
        EXPECT_TRUE(kept.samePixels(once)) << "scale " << windowScale;
        // Drawn twice over itself, as the reference below is too.
        drawLogoDirectly(direct.cr(), olventra::glass::cairoSurface(*logo->picture), 200, 19, 71, 24);
        int largest = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 300; ++x)
                largest = std::max(largest, olventra::testing::colourDistance(direct.pixel(x, y), kept.pixel(x, y)));
        EXPECT_LE(largest, 2) << "scale " << windowScale;
        // Two blank canvases would pass the comparison above, so some ink is demanded too.
        EXPECT_GT(kept.countOther(0, 0, 300, 60, background), 100);
    }
}

TEST(Logo, MissingPictureLeavesTheBoxEmpty)
{
    Canvas canvas(300, 60, background);
    olventra::brand::drawLogo(canvas.drawing(), nullptr, {200, 19, 71, 24});
    EXPECT_EQ(canvas.countOther(0, 0, 300, 60, background), 0);
    EXPECT_TRUE(canvas.healthy());
}

} // namespace
