#include "glass/text.h"

#include "glass/test_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using olventra::glass::Fonts;
using olventra::glass::RectF;
using olventra::testing::Canvas;

constexpr std::uint32_t background = 0xff000000;
constexpr std::uint32_t white = 0xffffffff;

const Fonts& fonts()
{
    static const std::unique_ptr<Fonts> loaded = Fonts::load(OLVENTRA_TEST_FONT_DIR);
    if (!loaded)
        throw std::runtime_error("Open Sans not found in " OLVENTRA_TEST_FONT_DIR);
    return *loaded;
}

// The bounding box of every pixel that differs from the background.
struct Ink {
    int left = 1 << 30;
    int top = 1 << 30;
    int right = -1;
    int bottom = -1;
    bool empty() const { return right < 0; }
    double centreX() const { return (left + right + 1) / 2.0; }
    double centreY() const { return (top + bottom + 1) / 2.0; }
};

Ink inkOf(const Canvas& canvas)
{
    Ink ink;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (canvas.pixel(x, y) != background) {
                ink.left = std::min(ink.left, x);
                ink.top = std::min(ink.top, y);
                ink.right = std::max(ink.right, x);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

// A folder of our own under the system's temporary folder, removed with what we put in it.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder()
        : path(std::filesystem::temp_directory_path() / ("olventra-text-test-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directory(path);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        for (const char* file : {"OpenSans-Regular.ttf", "OpenSans-Bold.ttf"})
            std::filesystem::remove(path / file, ignored);
        std::filesystem::remove(path, ignored);
    }
};

TEST(FontsLoad, NeedsBothFaces)
{
    ScratchFolder folder;
    EXPECT_EQ(Fonts::load(folder.path), nullptr);
    std::filesystem::copy_file(std::filesystem::path(OLVENTRA_TEST_FONT_DIR) / "OpenSans-Regular.ttf",
                               folder.path / "OpenSans-Regular.ttf");
    EXPECT_EQ(Fonts::load(folder.path), nullptr);
    std::ofstream(folder.path / "OpenSans-Bold.ttf") << "not a font";
    EXPECT_EQ(Fonts::load(folder.path), nullptr);
    std::filesystem::remove(folder.path / "OpenSans-Bold.ttf");
    std::filesystem::copy_file(std::filesystem::path(OLVENTRA_TEST_FONT_DIR) / "OpenSans-Bold.ttf",
                               folder.path / "OpenSans-Bold.ttf");
    EXPECT_NE(Fonts::load(folder.path), nullptr);
}

TEST(Text, ResolvesToTheBundledFaces)
{
    EXPECT_EQ(fonts().faceName(false), "Open Sans Regular");
    EXPECT_EQ(fonts().faceName(true), "Open Sans Bold");
}

TEST(Text, AlignsInItsBox)
{
    const RectF box{20, 30, 200, 40};
    for (const bool centred : {false, true}) {
        Canvas canvas(240, 100, background);
        fonts().text(canvas.drawing(), "HHHH", box, 20.0f, white, centred, false);
        const Ink ink = inkOf(canvas);
        ASSERT_FALSE(ink.empty());
        EXPECT_NEAR(ink.centreY(), box.y + box.height / 2, 2.5) << "capitals sit around the box's middle";
        if (centred)
            EXPECT_NEAR(ink.centreX(), box.x + box.width / 2, 1.5);
        else
            EXPECT_NEAR(ink.left, box.x, 3.0);
    }
}

TEST(Text, TooLongTextEndsWithAnEllipsisInsideTheBox)
{
    Canvas canvas(300, 60, background);
    const RectF box{10, 10, 120, 30};
    fonts().text(canvas.drawing(), "Drag a dial  \u2022  Scroll to fine-tune  \u2022  Double-click to reset", box,
                 13.0f, white, false, false);
    const Ink ink = inkOf(canvas);
    ASSERT_FALSE(ink.empty());
    EXPECT_LE(ink.right, 130);
    EXPECT_GT(ink.right, 100); // the box is used, not left empty
}

// Left edges of the runs of ink along row y: for capital Hs above their crossbar, the stems.
std::vector<int> runStarts(const Canvas& canvas, int y)
{
    std::vector<int> starts;
    bool inside = false;
    for (int x = 0; x < canvas.width(); ++x) {
        const bool ink = canvas.pixel(x, y) != background;
        if (ink && !inside)
            starts.push_back(x);
        inside = ink;
    }
    return starts;
}

TEST(Text, SlightlyTooWideTextIsDrawnNarrowerBeforeItIsTrimmed)
{
    const std::string text = "HHHHHHHH";
    Canvas measure(10, 10);
    const double natural = fonts().width(measure.drawing(), text, 20.0f, false);
    const auto draw = [&](double width) {
        auto canvas = std::make_unique<Canvas>(260, 40, background);
        fonts().text(canvas->drawing(), text, {10, 0, static_cast<float>(width), 40}, 20.0f, white, false, false);
        return canvas;
    };
    const auto free = draw(natural + 20);
    const Ink freeInk = inkOf(*free);
    const std::vector<int> freeStems = runStarts(*free, freeInk.top + 2);
    ASSERT_EQ(freeStems.size(), 16u);

    // 3 % too wide: every letter is drawn, 3 % narrower.
    const auto squeezed = draw(natural * 0.97);
    const Ink squeezedInk = inkOf(*squeezed);
    EXPECT_EQ(runStarts(*squeezed, squeezedInk.top + 2).size(), 16u) << "no letter is trimmed";
    EXPECT_NEAR(squeezedInk.right - squeezedInk.left, 0.97 * (freeInk.right - freeInk.left), 1.5);
    EXPECT_LE(squeezedInk.right, 10 + natural * 0.97);

    // 30 % too wide: drawn 6 % narrower, the rest trimmed with "…" inside the box.
    const auto trimmed = draw(natural * 0.7);
    const Ink trimmedInk = inkOf(*trimmed);
    const std::vector<int> trimmedStems = runStarts(*trimmed, trimmedInk.top + 2);
    EXPECT_LT(trimmedStems.size(), 16u);
    ASSERT_GE(trimmedStems.size(), 4u);
    EXPECT_NEAR(trimmedStems[2] - trimmedStems[0], 0.94 * (freeStems[2] - freeStems[0]), 1.0)
        << "a letter's advance shrinks by 6 % and no more";
    EXPECT_LE(trimmedInk.right, 10 + natural * 0.7);
}

TEST(Text, SizesAreAbsoluteAndScaleWithTheTransform)
{
    Canvas canvas(10, 10);
    const double regular = fonts().width(canvas.drawing(), "OLVENTRA", 20.5f, false);
    const double bold = fonts().width(canvas.drawing(), "OLVENTRA", 20.5f, true);
    EXPECT_GT(bold, regular);
    EXPECT_NEAR(fonts().width(canvas.drawing(), "OLVENTRA", 41.0f, false), 2 * regular, 0.5);
    // The header's name fits its 141-unit box at 20.5 units.
    EXPECT_LT(bold, 141.0);

    // The 840 × 510 window draws the same text at three quarters of the size.
    Canvas full(300, 60, background);
    Canvas small(300, 60, background);
    cairo_scale(small.cr(), 0.75, 0.75);
    fonts().text(full.drawing(), "Threshold", {0, 0, 300, 40}, 28.0f, white, false, false);
    fonts().text(small.drawing(), "Threshold", {0, 0, 400, 40}, 28.0f, white, false, false);
    const Ink a = inkOf(full);
    const Ink b = inkOf(small);
    EXPECT_NEAR(b.right - b.left, 0.75 * (a.right - a.left), 2.0);
}

TEST(Text, KeptLayoutsFollowTransformAndBox)
{
    const auto draw = [](double scale, RectF box, bool centred) {
        auto canvas = std::make_unique<Canvas>(300, 60, background);
        cairo_scale(canvas->cr(), scale, scale);
        fonts().text(canvas->drawing(), "Release", box, 16.0f, white, centred, false);
        return canvas;
    };
    const auto first = draw(1.0, {0, 0, 300, 40}, false);
    const auto smaller = draw(0.75, {0, 0, 300, 40}, false);
    const auto again = draw(1.0, {0, 0, 300, 40}, false);
    EXPECT_TRUE(first->samePixels(*again));
    EXPECT_LT(inkOf(*smaller).right, inkOf(*first).right);
    const auto centred = draw(1.0, {0, 0, 300, 40}, true);
    EXPECT_GT(inkOf(*centred).left, inkOf(*first).left + 50);
    const auto narrow = draw(1.0, {0, 0, 40, 40}, false);
    EXPECT_LE(inkOf(*narrow).right, 40);

    // Many other texts later, the first one still draws the same.
    Canvas scratch(300, 60, background);
    for (int i = 0; i < 300; ++i)
        fonts().text(scratch.drawing(), "label " + std::to_string(i), {0, 0, 300, 40}, 12.0f, white, false, false);
    const auto late = draw(1.0, {0, 0, 300, 40}, false);
    EXPECT_TRUE(first->samePixels(*late));
}

TEST(Text, BulletIsARoundDotInTheTextColour)
{
    Canvas canvas(80, 80, background);
    fonts().text(canvas.drawing(), "\u25CF", {10, 10, 60, 60}, 40.0f, white, true, true);
    const Ink ink = inkOf(canvas);
    ASSERT_FALSE(ink.empty());
    const int width = ink.right - ink.left + 1;
    const int height = ink.bottom - ink.top + 1;
    EXPECT_NEAR(width, 0.58 * 40, 2.0);
    EXPECT_NEAR(height, width, 1.0);
    EXPECT_EQ(canvas.pixel(static_cast<int>(ink.centreX()), static_cast<int>(ink.centreY())), white);
    // A round dot leaves its bounding box's corners empty (a missing-glyph box would not).
    EXPECT_EQ(canvas.pixel(ink.left + 1, ink.top + 1), background);
    EXPECT_EQ(canvas.pixel(ink.right - 1, ink.bottom - 1), background);
}

TEST(Text, InvalidUtf8IsRepairedNotDropped)
{
    Canvas canvas(200, 40, background);
    fonts().text(canvas.drawing(), "Bus \xff\xfe Glue", {0, 0, 200, 40}, 14.0f, white, false, false);
    const Ink ink = inkOf(canvas);
    ASSERT_FALSE(ink.empty());
    EXPECT_GT(ink.right - ink.left, 50);
}

TEST(Text, EmptyOrDegenerateInputDrawsNothing)
{
    Canvas canvas(100, 40, background);
    fonts().text(canvas.drawing(), "", {0, 0, 100, 40}, 12.0f, white, false, false);
    fonts().text(canvas.drawing(), "x", {0, 0, 100, 40}, 0.0f, white, false, false);
    fonts().text(canvas.drawing(), "x", {std::nanf(""), 0, 100, 40}, 12.0f, white, false, false);
    EXPECT_EQ(canvas.countOther(0, 0, 100, 40, background), 0);
    EXPECT_TRUE(canvas.healthy());
}

} // namespace
