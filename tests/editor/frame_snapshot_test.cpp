// Whole frames rendered by the editor core into images, probed where the colours are fixed.
#include "editor_fixture.h"
#include "frame_pixels.h"

#include "editor/layout/layout.h"
#include "editor/presets/preset_panel_geometry.h"
#include "glass/test_canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace olventra::testing {
namespace {

class FrameSnapshot : public EditorCoreTest, public ::testing::WithParamInterface<int>
{};

TEST_P(FrameSnapshot, FixedColoursAtEveryAllowedSize)
{
    const int width = GetParam();
    core->setSize(width, width * 680 / 1120);
    cairo_surface_t* frame = render();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(frame), width);
    EXPECT_EQ(cairo_image_surface_get_height(frame), width * 680 / 1120);
    keep(frame, width == 1120 ? "frame_1120.png" : "frame_840.png");

    for (const auto& probe : fixedColours)
        EXPECT_EQ(pixelAt(frame, probe.x, probe.y), probe.colour) << probe.where << " at " << width;
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrameSnapshot, ::testing::Values(1120, 840));

} // namespace
} // namespace olventra::testing

namespace olventra::testing {
namespace {

class FrameContent : public EditorCoreTest
{};

TEST_F(FrameContent, PacketDrawsInputDeliveredAndReductionTraces)
{
    cairo_surface_t* waiting = render();
    const std::uint32_t before = pixelAt(waiting, 520, 353 + 9.0 / 24 * 130.8 - 2);

    FakeTelemetry::pending = steadyPacket(static_cast<std::int64_t>(now), 9.0f);
    core->tick();
    ASSERT_TRUE(core->telemetry().packetValid);
    cairo_surface_t* frame = render();
    keep(frame, "frame_packet.png");
    // The delivered envelope (±0.25 → 23.75 units around y 220) lies over the input's (±0.5).
    EXPECT_LT(distance(pixelAt(frame, 520, 220 - 0.25 * 95 + 0.2), 0xff67dfb5), 40) << "delivered line";
    EXPECT_LT(distance(pixelAt(frame, 520, 220 - 0.5 * 95 + 0.2), 0xff77a2c8), 40) << "input line";
    // The reduction trace at 9 dB of a 24 dB scale, and the filled area above it.
    EXPECT_LT(distance(pixelAt(frame, 520, 353 + 9.0 / 24 * 130.8), 0xffc695fa), 60) << "reduction trace";
    EXPECT_NE(pixelAt(frame, 520, 353 + 9.0 / 24 * 130.8 - 2), before) << "reduction fill";
}

TEST_F(FrameContent, OverlaysDrawWhereTheyBelong)
{
    const struct {
        const char* what;
        void (*open)(vst3::InputView&, vst3::PresetView&);
        double x, y;
        std::uint32_t colour;
    } cases[] = {
        {"help panel", [](vst3::InputView& c, vst3::PresetView&) { c.helpOpen = true; }, 20, 200, 0},
        {"menu box", [](vst3::InputView& c, vst3::PresetView&) { c.menuFor = kRatio, c.menuX = 200, c.menuY = 300; },
         420, 320, 0xff22252b},
        {"menu's highlighted row",
         [](vst3::InputView& c, vst3::PresetView&) {
             c.menuFor = vst3::editor::compareMenu, c.menuRow = 1, c.menuX = 200, c.menuY = 300;
         },
         420, 331 + 28, 0xff33414d},
        {"save dialog", [](vst3::InputView&, vst3::PresetView& p) { p.saveOpen = true; }, 700, 170, 0xff1e2128},
        {"save name field", [](vst3::InputView&, vst3::PresetView& p) { p.saveOpen = true; }, 1020, 120, 0xff0f1216},
        {"browser search bar", [](vst3::InputView&, vst3::PresetView& p) { p.browserOpen = true; }, 1035, 88,
         0xff252c36},
        {"browser panel", [](vst3::InputView&, vst3::PresetView& p) { p.browserOpen = true; }, 1035, 180, 0xff1e2128},
        {"advanced row", [](vst3::InputView& c, vst3::PresetView&) { c.advancedOpen = true; }, 205, 430, 0xff242526},
        // A 1.6-unit ring covers no whole pixel: 80 % of its colour over the panel.
        {"focus ring", [](vst3::InputView& c, vst3::PresetView&) { c.focus = 20; }, 3.5, 600, 0xff8fbdb8},
    };
    for (const auto& c : cases) {
        makeCore();
        c.open(shownInput, shownPresets);
        cairo_surface_t* frame = render();
        keep(frame, (std::string("frame_") + c.what + ".png").c_str());
        if (c.colour != 0) {
            EXPECT_LT(distance(pixelAt(frame, c.x, c.y), c.colour), 4)
                << c.what << std::hex << " " << pixelAt(frame, c.x, c.y);
        } else {
            // The help panel is slightly transparent over the graph's dark blue.
            EXPECT_LT(distance(pixelAt(frame, c.x, c.y), 0xff12171e), 6) << c.what;
        }
    }
}

// The browser and the save dialog are painted over exactly the area their hit tests answer for.
TEST_F(FrameContent, PresetPanelsArePaintedOverTheirHitAreas)
{
    constexpr std::uint32_t panel = 0xff1e2128;
    for (const int results : {0, 1, 2, 5, 8, 12}) {
        makeCore();
        shownPresets.browserOpen = true;
        shownPresets.results.clear();
        for (int id = 0; id < results; ++id)
            shownPresets.results.push_back(id);
        cairo_surface_t* frame = render();
        const float bottom = vst3::browser_geometry::bottom(results);
        const double x = vst3::browser_geometry::right - 3;
        EXPECT_EQ(pixelAt(frame, x, bottom - 0.5), panel) << results << " results";
        EXPECT_NE(pixelAt(frame, x, bottom + 0.5), panel) << results << " results";
    }

    makeCore();
    shownPresets.saveOpen = true;
    cairo_surface_t* frame = render();
    namespace dialog = vst3::save_dialog_geometry;
    EXPECT_EQ(pixelAt(frame, dialog::left + 3, dialog::bottom - 0.5), panel);
    EXPECT_NE(pixelAt(frame, dialog::left + 3, dialog::bottom + 0.5), panel);
    EXPECT_NE(pixelAt(frame, dialog::left - 0.5, dialog::bottom - 3), panel);
    // The divider left of Cancel.
    EXPECT_NE(pixelAt(frame, dialog::cancelLeft, dialog::bottom - 3), panel);
}

TEST_F(FrameContent, HoverHighlightBurnsInOnlyWithAnimations)
{
    settle();
    cairo_surface_t* rest = render();
    std::vector<std::uint32_t> restRow;
    for (int x = 700; x < 760; ++x)
        restRow.push_back(pixelAt(rest, x, 45));

    core->hover(3);
    now += 200;
    cairo_surface_t* animated = render();
    int changed = 0;
    for (int x = 700; x < 760; ++x)
        changed += pixelAt(animated, x, 45) != restRow[static_cast<std::size_t>(x - 700)];
    EXPECT_GT(changed, 10) << "the highlight shows in the hovered cell";

    window.animations = false;
    core->tick();
    cairo_surface_t* plain = render();
    for (int x = 700; x < 760; ++x)
        EXPECT_EQ(pixelAt(plain, x, 45), restRow[static_cast<std::size_t>(x - 700)])
            << "no highlight without animations";
}

} // namespace
} // namespace olventra::testing

namespace olventra::testing {
namespace {

// Pixel (x, y) of the frame as 0xAARRGGBB.
std::uint32_t framePixel(cairo_surface_t* frame, int x, int y)
{
    cairo_surface_flush(frame);
    const unsigned char* row = cairo_image_surface_get_data(frame) + y * cairo_image_surface_get_stride(frame);
    return reinterpret_cast<const std::uint32_t*>(row)[x];
}

// How much of a text's colour covers the pixel, 0 to 1, over an opaque background, judged by the
// channel that tells them apart best.
double inkAt(cairo_surface_t* frame, int x, int y, std::uint32_t background, std::uint32_t colour)
{
    double best = 0.0;
    double coverage = 0.0;
    for (const int shift : {0, 8, 16}) {
        const double from = (background >> shift) & 0xff;
        const double span = static_cast<double>((colour >> shift) & 0xff) - from;
        if (std::abs(span) > std::abs(best)) {
            best = span;
            coverage = (((framePixel(frame, x, y) >> shift) & 0xff) - from) / span;
        }
    }
    return std::clamp(coverage, 0.0, 1.0);
}

class FrameText : public EditorCoreTest
{};

// At 840 × 510 the header's "VST3" is 8.25 pixels high; hinting once dropped the T's crossbar
// there, so it read "VS13".
TEST_F(FrameText, SmallHeaderLabelKeepsTheCrossbarOfItsT)
{
    core->setSize(840, 510);
    cairo_surface_t* frame = render();
    ASSERT_NE(frame, nullptr);
    keep(frame, "frame_840_label.png");

    constexpr double scale = 840.0 / 1120.0;
    constexpr double boxLeft = 1120.0 - 78.1666;
    constexpr std::uint32_t background = 0xff242526;
    constexpr std::uint32_t colour = 0xff99a4b4;
    Canvas measure(8, 8);
    const auto widthOf = [&](const char* text) { return testFonts().width(measure.drawing(), text, 11.0f, false); };
    const double left = boxLeft + (78.1666 - widthOf("VST3")) / 2.0;
    const int from = static_cast<int>(std::lround((left + widthOf("VS")) * scale));
    const int to = static_cast<int>(std::lround((left + widthOf("VST")) * scale));

    // The stem is the T's inkiest column; its top is where the crossbar must be.
    int stem = from;
    double most = -1.0;
    for (int x = from; x < to; ++x) {
        double sum = 0.0;
        for (int y = 0; y < 45; ++y)
            sum += inkAt(frame, x, y, background, colour);
        if (sum > most) {
            most = sum;
            stem = x;
        }
    }
    int top = 0;
    while (top < 45 && inkAt(frame, stem, top, background, colour) < 0.5)
        ++top;
    ASSERT_LT(top, 45) << "no T stem between pixels " << from << " and " << to;
    // A crossbar: some row at the stem's top inks both sides of the stem, two pixels out.
    double crossbar = 0.0;
    for (int y = std::max(top - 1, 0); y <= top + 1; ++y) {
        double row = 1.0;
        for (const int x : {stem - 2, stem - 1, stem + 1, stem + 2})
            row = std::min(row, inkAt(frame, x, y, background, colour));
        crossbar = std::max(crossbar, row);
    }
    EXPECT_GT(crossbar, 0.3) << "the T at pixel " << stem << " has no crossbar";
}

// The pixel box of a design-unit rectangle in a frame of `width` pixels.
struct PixelBox {
    int left, top, right, bottom; // right and bottom exclusive
};

PixelBox pixelBox(double x, double y, double w, double h, int width)
{
    const double scale = width / 1120.0;
    return {static_cast<int>(std::floor(x * scale)), static_cast<int>(std::floor(y * scale)),
            static_cast<int>(std::ceil((x + w) * scale)), static_cast<int>(std::ceil((y + h) * scale))};
}

// The first and last columns of a box that carry a text's ink.
struct InkExtent {
    int left = -1;
    int right = -1; // inclusive
};

InkExtent inkColumns(cairo_surface_t* frame, PixelBox box, std::uint32_t background, std::uint32_t colour)
{
    InkExtent extent;
    for (int x = box.left; x < box.right; ++x)
        for (int y = box.top; y < box.bottom; ++y)
            if (inkAt(frame, x, y, background, colour) >= 0.3) {
                extent.left = extent.left < 0 ? x : extent.left;
                extent.right = x;
                break;
            }
    return extent;
}

// The save dialog's hint is a little wider in the bundled face than its box; it is drawn a little
// narrower instead of ending in "…adds a spa…".
TEST_F(FrameText, SaveHintIsDrawnWholeAtEverySize)
{
    constexpr std::uint32_t panel = 0xff1e2128;
    constexpr std::uint32_t colour = 0xffb5c9d5;
    for (const int width : {1120, 980, 840}) {
        makeCore();
        core->setSize(width, width * 680 / 1120);
        shownPresets.saveOpen = true;
        cairo_surface_t* frame = render();
        ASSERT_NE(frame, nullptr);
        keep(frame, ("frame_save_hint_" + std::to_string(width) + ".png").c_str());

        const PixelBox box = pixelBox(708.5556, 130, 235.2778, 36, width);
        const InkExtent ink = inkColumns(frame, box, panel, colour);
        ASSERT_GE(ink.left, 0) << "no hint at " << width;
        EXPECT_LT(ink.right, box.right) << "the hint leaves its box at " << width;
        // The last letter is an "e", whose ink stands half a size high; an ellipsis is a row of dots.
        int top = box.bottom;
        int bottom = box.top - 1;
        for (int x = ink.right - 2; x <= ink.right; ++x)
            for (int y = box.top; y < box.bottom; ++y)
                if (inkAt(frame, x, y, panel, colour) >= 0.3) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_GE(bottom - top + 1, 11.0 * 0.4 * width / 1120) << "the hint ends in dots at " << width;
    }
}

// A preset name too long for the header is trimmed with "…" and centred in its cell like any other.
TEST_F(FrameText, TrimmedPresetNameIsCentredInItsCell)
{
    constexpr std::uint32_t cellColour = 0xff0e0f11;
    constexpr std::uint32_t colour = 0xffe8eaee;
    shownPresets.presets.push_back(defaultSettings);
    shownPresets.userNames = {std::string(32, 'M')};
    shownPresets.presetIndex = 17;
    shownPresets.presetReference = core->currentSettings();
    cairo_surface_t* frame = render();
    ASSERT_NE(frame, nullptr);
    keep(frame, "frame_trimmed_name.png");

    const glass::RectF cell = brim::chrome::cells[vst3::editor::nameCell].rect();
    // Inside the cell's fill, without its dividers.
    const PixelBox box = pixelBox(cell.x + 1, 0, cell.width - 1, 60, 1120);
    const PixelBox inside{box.left + 1, box.top, box.right - 1, box.bottom};
    const InkExtent ink = inkColumns(frame, inside, cellColour, colour);
    ASSERT_GE(ink.left, 0);
    EXPECT_GT(ink.right - ink.left, 0.8 * (inside.right - inside.left)) << "trimmed, so it fills most of the cell";
    const int leftGap = ink.left - inside.left;
    const int rightGap = inside.right - 1 - ink.right;
    EXPECT_LE(std::abs(leftGap - rightGap), 2) << "gaps " << leftGap << " left and " << rightGap << " right";
}

} // namespace
} // namespace olventra::testing
