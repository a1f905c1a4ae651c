// The GDI+ backend against the meaning the painting code gives the canvas, run under Wine:
// fills, positions, clips, compositing, pictures and masks are checked at points away from any
// edge (Wine draws no antialiasing), text by where its ink lies.
#include "glass/brand.h"
#include "glass/gdiplus/gdiplus_back_buffer.h"
#include "glass/gdiplus/gdiplus_fonts.h"
#include "glass/text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace olventra::glass;

// With full alpha the premultiplied and the straight form are the same number, so these serve both
// as arguments to setColour and as expected stored pixels.
constexpr std::uint32_t background = 0xff242526;
constexpr std::uint32_t red = 0xffff0000;
constexpr std::uint32_t green = 0xff00ff00;
constexpr std::uint32_t blue = 0xff0000ff;
constexpr double pi = std::numbers::pi;

// A 200 × 120 frame painted through the back buffer, as the editor's frames are.
class Frame
{
public:
    explicit Frame(const std::function<void(Canvas&)>& draw, int width = 200, int height = 120)
    {
        painted_ = buffer_.paint(width, height, [&](Canvas& canvas) {
            canvas.setColour(background);
            // Source writes the background's alpha as well, whatever the buffer held before. Going
            // back to Over matters: otherwise a half-transparent colour in a test would replace
            // the background instead of blending with it.
            canvas.setOperator(Operator::Source);
            canvas.paint();
            canvas.setOperator(Operator::Over);
            draw(canvas);
        });
    }

    bool painted() const { return painted_; }
    int width() const { return buffer_.width(); }
    int height() const { return buffer_.height(); }

    // Premultiplied 0xAARRGGBB as stored.
    std::uint32_t stored(int x, int y) const { return buffer_.pixels()[y * buffer_.stride() / 4 + x]; }

    // Pixels in [x0, x1) × [y0, y1) that differ from `colour`.
    int countOther(int x0, int y0, int x1, int y1, std::uint32_t colour) const
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += stored(x, y) != colour ? 1 : 0;
        return count;
    }

private:
    GdiplusBackBuffer buffer_;
    bool painted_ = false;
};

// The largest difference in one channel, alpha included, so errors in several channels do not add
// up: 0xff7d0082 against 0xff7f0080 gives 2. The bytes become int before the subtraction, as
// unsigned values would wrap below zero.
int distance(std::uint32_t a, std::uint32_t b)
{
    int most = 0;
    for (int shift : {0, 8, 16, 24})
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
    return most;
}

struct Probe {
    int x;
    int y;
    std::uint32_t colour; // premultiplied, as stored
};

// One row of the table: draw runs on a fresh frame with the background already down, then the
// probes are read in device pixels.
struct FillCase {
    const char* name;
    std::function<void(Canvas&)> draw;
    std::vector<Probe> probes;
};

void fillRect(Canvas& canvas, double x, double y, double w, double h, std::uint32_t colour)
{
    canvas.newPath();
    canvas.rectangle(x, y, w, h);
    canvas.setColour(colour);
    canvas.fill();
}

const std::array<GradientStop, 3> rgb{GradientStop{0.0, red}, GradientStop{0.5, green}, GradientStop{1.0, blue}};

// 2 × 2 premultiplied pixels: red, green / blue, half-transparent white.
const std::array<std::uint32_t, 4> quad{red, green, blue, 0x80808080};

const FillCase fillCases[] = {
    {"rectangle",
     [](Canvas& c) { fillRect(c, 20, 10, 60, 40, red); },
     {{50, 30, red}, {10, 30, background}, {50, 60, background}}},
    {"full circle from an arc",
     [](Canvas& c) {
         // The outer probes lie within the circle's bounding square but 35 · √2 = 49.5 from its
         // centre, beyond the radius of 40, so a filled square would fail.
         c.newPath();
         c.arc(100, 60, 40, 0, 2 * pi);
         c.setColour(green);
         c.fill();
     },
     {{100, 60, green}, {130, 60, green}, {65, 25, background}, {135, 95, background}}},
    {"half disc from arc and close",
     [](Canvas& c) {
         c.newPath();
         c.arc(100, 60, 40, 0, pi); // clockwise on screen: the lower half
         c.closePath();
         c.setColour(blue);
         c.fill();
     },
     {{100, 80, blue}, {100, 45, background}}},
    {"arcNegative runs the other way",
     [](Canvas& c) {
         c.newPath();
         c.arcNegative(100, 60, 40, 0, pi); // the upper half
         c.closePath();
         c.setColour(blue);
         c.fill();
     },
     {{100, 40, blue}, {100, 75, background}}},
    {"even-odd leaves a hole, winding does not",
     [](Canvas& c) {
         c.newPath();
         c.rectangle(10, 10, 80, 80);
         // A ray from (50, 50) crosses two edges of the one path, which even-odd counts as
         // outside; winding adds two like turns to 2 and fills.
         c.rectangle(30, 30, 40, 40);
         c.setFillRule(FillRule::EvenOdd);
         c.setColour(red);
         c.fill();
         c.newPath();
         c.rectangle(110, 10, 80, 80);
         c.rectangle(130, 30, 40, 40);
         c.setFillRule(FillRule::Winding);
         c.fill();
     },
     {{20, 20, red}, {50, 50, background}, {120, 20, red}, {150, 50, red}}},
    {"transform scales and moves the path",
     [](Canvas& c) {
         // The later scaling acts on the path first: x = 5 becomes 10 + 5 · 2 = 20. In the other
         // order it would be (5 + 10) · 2 = 30, and the rectangle would start at (30, 45).
         c.translate(10, 10);
         c.scale(2, 3);
         fillRect(c, 5, 5, 10, 10, red); // device (20, 25) to (40, 55)
     },
     {{30, 40, red}, {45, 40, background}, {30, 58, background}, {17, 40, background}}},
    {"points keep the transform of their own call",
     [](Canvas& c) {
         c.newPath();
         c.moveTo(10, 10);
         c.lineTo(50, 10);
         // The first two points are already fixed in device space here. Without doubling the next
         // two, the shape would end at y = 40 and miss the probe at (30, 70).
         c.scale(2, 2);
         c.lineTo(25, 40); // device (50, 80)
         c.lineTo(5, 40);  // device (10, 80)
         c.closePath();
         c.setColour(green);
         c.fill();
     },
     {{30, 70, green}, {30, 90, background}}},
    {"stroke width and round caps follow the transform",
     [](Canvas& c) {
         c.scale(2, 2);
         c.newPath();
         c.moveTo(20, 30);
         c.lineTo(60, 30);
         // The band covers y = 54 to 66, so the probe at 55 needs the doubled width; an unscaled 6
         // would begin at 57. The cap adds a radius of 6 beyond x = 40, reaching 34.
         c.setLineWidth(6); // 12 device pixels
         c.setLineCap(LineCap::Round);
         c.setColour(blue);
         c.stroke();
     },
     {{80, 60, blue}, {80, 55, blue}, {80, 50, background}, {36, 60, blue}, {30, 60, background}}},
    {"butt caps end at the ends",
     [](Canvas& c) {
         c.newPath();
         c.moveTo(40, 60);
         c.lineTo(160, 60);
         // Square or round caps would reach 5 beyond the ends, to 35 and 165, and colour the
         // probes at 36 and 164.
         c.setLineWidth(10);
         c.setColour(red);
         c.stroke();
     },
     {{100, 60, red}, {36, 60, background}, {164, 60, background}}},
    {"clip bounds the fill until restore",
     [](Canvas& c) {
         // A clip narrows the one before it, so restore is the way back to the full frame; the
         // green rectangle lies wholly outside the clip and shows that it is gone.
         c.save();
         c.newPath();
         c.rectangle(50, 20, 100, 80);
         c.clip();
         fillRect(c, 0, 0, 200, 120, red);
         c.restore();
         fillRect(c, 0, 0, 30, 10, green);
     },
     {{100, 60, red}, {40, 60, background}, {160, 60, background}, {100, 10, background}, {15, 5, green}}},
    {"clip with an empty path hides everything",
     [](Canvas& c) {
         // An empty path means an empty area, not the lack of a clip, so the fill over the whole
         // frame leaves no trace.
         c.newPath();
         c.clip();
         fillRect(c, 0, 0, 200, 120, red);
     },
     {{100, 60, background}}},
    {"save and restore bring back colour and transform",
     [](Canvas& c) {
         c.setColour(green);
         c.save();
         c.translate(100, 0);
         c.setColour(red);
         c.restore();
         c.newPath();
         c.rectangle(10, 10, 20, 20);
         c.fill();
     },
     {{20, 20, green}, {120, 20, background}}},
    {"pad gradient keeps its end colours beyond its ends",
     [](Canvas& c) {
         // The position along the gradient is (x − 50) / 100: x = 10 gives −0.4 and is held at 0,
         // x = 190 gives 1.4 and is held at 1.
         c.setLinearGradient(50, 0, 150, 0, rgb, Extend::Pad);
         c.newPath();
         c.rectangle(0, 0, 200, 120);
         c.fill();
     },
     {{10, 60, red}, {50, 60, red}, {100, 60, green}, {190, 60, blue}}},
    {"gradient with no extend is clear beyond its ends",
     [](Canvas& c) {
         c.setLinearGradient(50, 0, 150, 0, rgb, Extend::None);
         c.paint();
     },
     {{20, 60, background}, {100, 60, green}, {180, 60, background}}},
    {"repeated gradient starts again",
     [](Canvas& c) {
         c.setLinearGradient(0, 0, 100, 0, rgb, Extend::Repeat);
         c.paint();
     },
     {{50, 60, green}, {150, 60, green}}},
    {"gradient is locked to the user space it was set in",
     [](Canvas& c) {
         c.scale(2, 1);
         c.setLinearGradient(0, 0, 100, 0, rgb, Extend::Pad); // device 0 to 200
         // Resetting the transform must not move the gradient: if it did, the ends would be 0 and
         // 100, and x = 100 would be blue.
         c.setTransform(Transform{});
         c.paint();
     },
     {{100, 60, green}, {199, 60, blue}}},
    {"gradient of 21 stops",
     [](Canvas& c) {
         std::vector<GradientStop> stops;
         // Stops stand 10 pixels apart, red at even and blue at odd ones; x = 190 is stop 19, so
         // the list must come through to its end.
         for (int i = 0; i <= 20; ++i)
             stops.push_back({i / 20.0, i % 2 == 0 ? red : blue});
         c.setLinearGradient(0, 0, 200, 0, stops, Extend::Pad);
         c.paint();
     },
     {{0, 60, red}, {10, 60, blue}, {20, 60, red}, {190, 60, blue}}},
    {"source replaces, over blends",
     [](Canvas& c) {
         // setColour takes straight alpha: Source stores half red as 0x80800000. Over adds the
         // background times 127/255, so red is 128 + 36 · 0.498 = 146 = 0x92 and alpha stays ff.
         c.setOperator(Operator::Source);
         fillRect(c, 10, 10, 80, 80, 0x80ff0000);
         c.setOperator(Operator::Over);
         fillRect(c, 110, 10, 80, 80, 0x80ff0000);
     },
     {{50, 50, 0x80800000}, {150, 50, 0xff921213}}},
    {"mask paints the source set before it through what was drawn",
     [](Canvas& c) {
         c.setColour(green);
         // The green is fixed as the source here. The black set afterwards only draws the mask,
         // whose alpha decides how much green comes through.
         c.beginMask();
         c.newPath();
         c.arc(100, 60, 30, 0, 2 * pi);
         c.setColour(0xff000000);
         c.fill();
         c.paintThroughMask();
         fillRect(c, 0, 0, 10, 10, 0xff000000 | 0x123456); // the state after the mask is the caller's
     },
     {{100, 60, green}, {60, 60, background}, {5, 5, 0xff123456}}},
    {"mask paints a gradient within the clip",
     [](Canvas& c) {
         c.newPath();
         c.rectangle(0, 0, 100, 120);
         c.clip();
         c.setLinearGradient(0, 0, 0, 120, std::array{GradientStop{0.0, red}, GradientStop{1.0, red}}, Extend::Pad);
         c.beginMask();
         c.setColour(0xff000000);
         c.paint();
         c.paintThroughMask();
     },
     {{50, 60, red}, {150, 60, background}}},
    {"mask within a clip away from the corner keeps its place",
     [](Canvas& c) {
         c.newPath();
         c.rectangle(50, 30, 100, 60);
         c.clip();
         c.setLinearGradient(0, 30, 0, 90, std::array{GradientStop{0.0, red}, GradientStop{1.0, blue}}, Extend::Pad);
         // Mask and gradient keep frame coordinates although the clip begins at (50, 30). The
         // probe (130, 60) is within the clip but outside the mask, (40, 60) the reverse. At (60,
         // 60) the pixel's centre gives t = 30.5/60 = 0.508, so blue is 130 = 0x82.
         c.beginMask();
         c.newPath();
         c.rectangle(0, 0, 120, 120);
         c.setColour(0xff000000);
         c.fill();
         c.paintThroughMask();
     },
     {{60, 30, red},
      {60, 60, 0xff7d0082},
      {60, 89, 0xff0200fd}, // t = 0.99
      {130, 60, background},
      {40, 60, background},
      {60, 20, background},
      {60, 100, background}}},
    {"half-covered mask halves the source",
     [](Canvas& c) {
         c.setColour(0xffffffff);
         c.beginMask();
         fillRect(c, 50, 30, 100, 60, 0x80000000);
         c.paintThroughMask();
     },
     {{100, 60, 0xff929292}, {20, 60, background}}},
    {"picture drawn at its place",
     [](Canvas& c) {
         std::unique_ptr<Picture> picture;
         ASSERT_TRUE(c.makePicture(picture, 40, 30));
         Canvas& inside = picture->canvas();
         fillRect(inside, 0, 0, 20, 30, red);
         fillRect(inside, 20, 0, 20, 30, blue);
         // This moves the place of the picture, not its contents, which were drawn in coordinates
         // of their own; it covers (60, 50) to (100, 80).
         c.translate(50, 40);
         c.drawPicture(*picture, 10, 10, Filter::Good); // device (60, 50)
     },
     {{65, 65, red}, {90, 65, blue}, {55, 65, background}, {105, 65, background}, {80, 45, background}}},
    {"picture remade at another size is blank",
     [](Canvas& c) {
         std::unique_ptr<Picture> picture;
         ASSERT_TRUE(c.makePicture(picture, 40, 30));
         fillRect(picture->canvas(), 0, 0, 40, 30, red);
         // Remaking through the same pointer must not carry the red over; a blank picture is
         // transparent, so the background shows at (20, 20).
         ASSERT_TRUE(c.makePicture(picture, 50, 50));
         EXPECT_EQ(picture->width(), 50);
         c.drawPicture(*picture, 0, 0, Filter::Good);
     },
     {{20, 20, background}}},
    {"pixels drawn scaled",
     [](Canvas& c) { c.drawPixels(quad.data(), 2, 2, 8, 20, 20, 40, 30, Filter::Bilinear, Extend::Pad); },
     {{30, 27, red},
      {90, 27, green},
      {30, 72, blue},
      {90, 72, 0xff929393},
      {10, 50, background},
      {110, 50, background}}},
};

class GdiplusFills : public ::testing::TestWithParam<FillCase>
{};

TEST_P(GdiplusFills, LandWhereDrawn)
{
    // The row's draw function runs inside this constructor, before the probes are read. A
    // difference of 3 per channel is allowed for rounding in the blending.
    const Frame frame(GetParam().draw);
    ASSERT_TRUE(frame.painted());
    for (const Probe& probe : GetParam().probes)
        EXPECT_LE(distance(frame.stored(probe.x, probe.y), probe.colour), 3)
            << GetParam().name << " at (" << probe.x << ", " << probe.y << "): " << std::hex
            << frame.stored(probe.x, probe.y) << " instead of " << probe.colour;
}

// Characters other than letters and digits become '_', as in half_disc_from_arc_and_close, and
// names must still differ after that. The cast keeps isalnum from receiving a negative char, which
// is undefined.
INSTANTIATE_TEST_SUITE_P(Table, GdiplusFills, ::testing::ValuesIn(fillCases), [](const auto& info) {
    std::string name;
    for (const char* at = info.param.name; *at; ++at)
        name += std::isalnum(static_cast<unsigned char>(*at)) ? *at : '_';
    return name;
});

TEST(GdiplusCanvasState, TransformAndAntialiasFollowSaveAndRestore)
{
    const Frame frame([](Canvas& c) {
        EXPECT_EQ(c.antialias(), Antialias::Default);
        c.setAntialias(Antialias::None);
        c.translate(10, 20);
        c.scale(2, 4);
        // The scale sits in the first and fourth numbers, the offset in the last two. Scaling came
        // after translating, so the offset is not scaled: (1, 1) goes to 10 + 2 and 20 + 4.
        EXPECT_EQ(c.transform(), (Transform{2, 0, 0, 4, 10, 20}));
        const DevicePoint p = c.toDevice(1, 1);
        EXPECT_DOUBLE_EQ(p.x, 12.0);
        EXPECT_DOUBLE_EQ(p.y, 24.0);
        c.save();
        c.setAntialias(Antialias::Fast);
        c.setTransform(Transform{});
        EXPECT_EQ(c.antialias(), Antialias::Fast);
        c.restore();
        EXPECT_EQ(c.antialias(), Antialias::None);
        EXPECT_EQ(c.transform(), (Transform{2, 0, 0, 4, 10, 20}));
        c.restore(); // one too many changes nothing
        // Falling back to the state at the start would give Default here.
        EXPECT_EQ(c.antialias(), Antialias::None);
    });
    // Without this, a frame that never called the lambda would pass with nothing checked.
    EXPECT_TRUE(frame.painted());
}

TEST(GdiplusBackBuffer, KeepsItsPixelsUntilTheSizeChanges)
{
    GdiplusBackBuffer buffer;
    EXPECT_FALSE(buffer.holds(50, 40));
    ASSERT_TRUE(buffer.paint(50, 40, [](Canvas& canvas) {
        EXPECT_EQ(canvas.transform(), Transform{});
        canvas.setColour(red);
        canvas.paint();
    }));
    EXPECT_TRUE(buffer.holds(50, 40));
    EXPECT_NE(buffer.deviceContext(), nullptr);
    EXPECT_EQ(buffer.stride(), 200);
    ASSERT_TRUE(buffer.paint(50, 40, [](Canvas&) {}));
    // The empty paint before this left the red in place. A stride of 200 bytes is 50 pixels of 4
    // bytes, hence row 20, column 25 at this index.
    EXPECT_EQ(buffer.pixels()[20 * 50 + 25], red);
    EXPECT_FALSE(buffer.holds(60, 40));
    EXPECT_FALSE(buffer.paint(0, 40, [](Canvas&) {}));
}

TEST(GdiplusPng, DecodesTheLogoAndRefusesOtherBytes)
{
    const std::unique_ptr<Picture> logo = decodePng(brim::chrome::brimAudio);
    ASSERT_NE(logo, nullptr);
    EXPECT_GT(logo->width(), 10);
    EXPECT_GT(logo->height(), 10);

    const std::vector<std::uint8_t> notPng{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(decodePng(notPng), nullptr);
    EXPECT_EQ(decodePng({}), nullptr);
    // Forty bytes reach past the 8-byte signature and the 25-byte header chunk, so the refusal has
    // to come from the missing picture data.
    const std::vector<std::uint8_t> truncated(brim::chrome::brimAudio.begin(), brim::chrome::brimAudio.begin() + 40);
    EXPECT_EQ(decodePng(truncated), nullptr);
}

TEST(GdiplusPng, DrawsTheLogoWithItsInk)
{
    const std::unique_ptr<Picture> logo = decodePng(brim::chrome::brimAudio);
    ASSERT_NE(logo, nullptr);
    const int width = logo->width();
    const int height = logo->height();
    const Frame frame([&](Canvas& c) { c.drawPicture(*logo, 0, 0, Filter::Good); }, width, height);
    ASSERT_TRUE(frame.painted());
    EXPECT_GT(frame.countOther(0, 0, width, height, background), width * height / 50);
}

const Fonts& fonts()
{
    // Loaded on the first call and shared by the text tests. A failed load is kept as null, so
    // later calls throw as well instead of trying again.
    static const std::unique_ptr<Fonts> loaded = Fonts::load(OLVENTRA_TEST_FONT_DIR);
    if (!loaded)
        throw std::runtime_error("Open Sans not found in " OLVENTRA_TEST_FONT_DIR);
    return *loaded;
}

// The bounding box of every pixel that differs from the background.
struct Ink {
    // The limits start reversed so that the first pixel found sets all four. right and bottom are
    // inclusive, and right stays −1 when nothing was drawn.
    int left = 1 << 30;
    int top = 1 << 30;
    int right = -1;
    int bottom = -1;
    bool empty() const { return right < 0; }
};

Ink inkOf(const Frame& frame)
{
    Ink ink;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (frame.stored(x, y) != background) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

TEST(GdiplusText, FacesComeFromTheBundledFiles)
{
    EXPECT_EQ(fonts().faceName(false), "Open Sans Regular");
    EXPECT_EQ(fonts().faceName(true), "Open Sans Bold");
    EXPECT_EQ(Fonts::load(OLVENTRA_TEST_FONT_DIR "/missing"), nullptr);
}

// One text with its box; centred also turns on the check of the ink's middle.
struct TextCase {
    const char* name;
    const char* text;
    RectF box;
    bool centred;
    bool bold;
};

const TextCase textCases[] = {
    {"left", "Threshold", {20, 40, 160, 40}, false, false},
    {"centred bold", "RATIO", {20, 40, 160, 40}, true, true},
    {"bullet", "\u25CF IN", {20, 40, 160, 40}, false, false},
    {"too long", "A name far too long for its little box", {40, 40, 100, 40}, false, false},
    {"too long centred", "Another name far too long for the box", {40, 40, 100, 40}, true, true},
};

class GdiplusTexts : public ::testing::TestWithParam<TextCase>
{};

TEST_P(GdiplusTexts, InkStaysInItsBox)
{
    const TextCase& c = GetParam();
    const Frame frame([&](Canvas& canvas) { fonts().text(canvas, c.text, c.box, 16, 0xffffffff, c.centred, c.bold); });
    ASSERT_TRUE(frame.painted());
    const Ink ink = inkOf(frame);
    // Must come first: an empty Ink has left and top at 1 << 30 and right and bottom at −1, which
    // would satisfy the four limits below.
    ASSERT_FALSE(ink.empty()) << c.name;
    EXPECT_GE(ink.left, c.box.x - 1) << c.name;
    EXPECT_LE(ink.right, c.box.x + c.box.width + 1) << c.name;
    EXPECT_GE(ink.top, c.box.y) << c.name;
    EXPECT_LE(ink.bottom, c.box.y + c.box.height) << c.name;
    if (c.centred) {
        // right is the last inked column, so 1 is added to get the edge: ink from 60 to 139 has
        // its middle at 100, as has a box at 20 with width 160.
        const double middle = (ink.left + ink.right + 1) / 2.0;
        EXPECT_NEAR(middle, c.box.x + c.box.width / 2.0, 4.0) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GdiplusTexts, ::testing::ValuesIn(textCases), [](const auto& info) {
    std::string name;
    for (const char* at = info.param.name; *at; ++at)
        name += std::isalnum(static_cast<unsigned char>(*at)) ? *at : '_';
    return name;
});

TEST(GdiplusText, TooLongTextEndsWithAnEllipsisWithinItsRoom)
{
    std::unique_ptr<Picture> picture;
    const Frame frame([&](Canvas& canvas) {
        const std::string text = "A name far too long for its little box";
        const double natural = fonts().width(canvas, text, 16, false);
        ASSERT_GT(natural, 150.0);
        Fonts::Resources& resources = fonts().resources();
        // The room handed over is wider than 100: a text of this width, squeezed by the permitted
        // maximum, comes to 100 exactly. Beyond it the text has to be cut.
        const auto& shown = resources.layout(text, 16, false, 100.0 / (1.0 - Fonts::maximumSqueeze));
        ASSERT_FALSE(shown.shown.empty());
        EXPECT_EQ(shown.shown.back(), L'\u2026');
        EXPECT_LE(shown.width, 100.0 / (1.0 - Fonts::maximumSqueeze));
        EXPECT_GT(shown.width, 60.0); // as much of the text as fits, not the ellipsis alone
        EXPECT_EQ(resources.layout("Fits", 16, false, 100.0).shown, L"Fits");
    });
    ASSERT_TRUE(frame.painted());
}

TEST(GdiplusText, SlightlyTooLongTextIsSqueezedWhole)
{
    const std::string text = "Threshold";
    double natural = 0.0;
    // width needs a canvas, so a frame is painted just to measure. natural stays 0 if the lambda
    // does not run, which the ASSERT then catches.
    const Frame measure([&](Canvas& canvas) { natural = fonts().width(canvas, text, 16, false); });
    ASSERT_GT(natural, 40.0);
    const RectF box{20, 40, static_cast<float>(natural * 0.96), 40};
    const Frame frame([&](Canvas& canvas) { fonts().text(canvas, text, box, 16, 0xffffffff, false, false); });
    const Ink ink = inkOf(frame);
    ASSERT_FALSE(ink.empty());
    // Wine's drawn glyphs may reach a pixel beyond their measured advance.
    EXPECT_LE(ink.right, box.x + box.width + 2);
    // A span this close to the natural width speaks for the whole word drawn narrower, with some
    // room for the empty margins of the outer glyphs.
    EXPECT_GT(ink.right - ink.left, natural * 0.85);
}

} // namespace
