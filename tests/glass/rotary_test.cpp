#include "glass/rotary.h"

#include "glass/test_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

namespace dial = olventra::glass::dial;
namespace vc = ruroz::vivored_control;
using olventra::testing::Canvas;
using olventra::testing::colourDistance;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(DialGeometry, AnglesAndTrackWidths)
{
    EXPECT_DOUBLE_EQ(dial::angle(0.0), 135.0);
    EXPECT_DOUBLE_EQ(dial::angle(0.5), 270.0);
    EXPECT_DOUBLE_EQ(dial::angle(1.0), 405.0);
    const struct {
        double position;
        double halfWidth;
    } cases[] = {{0.0, 1.496}, {0.3, 1.496}, {0.57, 1.496}, {1.0, 3.946}, {0.785, 1.496 + 2.45 * 0.5}, {1.5, 3.946}};
    for (const auto& c : cases)
        EXPECT_NEAR(dial::trackHalfWidth(c.position), c.halfWidth, 1e-12) << "position " << c.position;
}

TEST(DialGeometry, SegmentCountFollowsArcLengthWithinFourToFiftyTwo)
{
    const struct {
        float radius;
        double value;
        double origin;
        int segments;
    } cases[] = {
        {35, 0.001, 0.0, 4},                     // a tiny arc still has four
        {35, 1.0, 0.0, 52},                      // ceil(35 · 4.713 / 3) = 55, clamped
        {35, 0.5, 0.0, 28},                      // ceil(27.49)
        {35, 0.2, 0.5, 17},                      // below the origin: ceil(16.50)
        {35, 0.0, 0.5, 28},  {10, 1.0, 0.0, 16}, // ceil(15.71)
        {35, nan, 0.0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.radius << " " << c.value << " " << c.origin);
        EXPECT_EQ(dial::segmentCount(c.radius, c.value, c.origin), c.segments);
    }
}

TEST(DialGeometry, ProgressTowardsTheEndOfItsSide)
{
    const struct {
        double value;
        double origin;
        double progress;
    } cases[] = {
        {1.0, 0.0, 1.0}, {0.0, 0.5, 1.0}, {1.0, 0.5, 1.0}, {0.75, 0.5, 0.5}, {0.25, 0.5, 0.5},
        {0.5, 0.5, 0.0}, {0.3, 0.0, 0.3}, {1.0, 1.0, 0.0}, {nan, 0.0, 0.0},  {2.0, 0.0, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(dial::progress(c.value, c.origin), c.progress, 1e-12) << c.value << " from " << c.origin;
}

TEST(DialColour, RestingArcIsTheFirstHeldColourShadedAcross)
{
    // brightness (1 − |q|)·0.28 + 0.69 from the deep blue (12, 19, 35) towards (61, 131, 247)
    const struct {
        double across;
        vc::Ink expected;
    } cases[] = {{0.0, {60, 128, 241}}, {0.8, {49, 103, 193}}, {-0.8, {49, 103, 193}}, {0.4, {54, 115, 217}}};
    for (const auto& c : cases)
        for (const double m : {0.01, 0.5, 0.99})
            EXPECT_EQ(dial::quadInk(m, c.across, 0.5, 0.0), c.expected) << "q " << c.across << " m " << m;
}

TEST(DialColour, FullProgressIsUniformWhiteAndTheEndGlowWhitens)
{
    for (const double phase : {0.0, 0.4, 3.7})
        EXPECT_EQ(dial::quadInk(0.3, 0.4, 1.0, phase), (vc::Ink{255, 253, 244}));
    // The glow starts at 90 % of the side and ends in the white.
    EXPECT_EQ(dial::quadInk(0.5, 0.0, 0.9, 0.0), (vc::Ink{60, 128, 241}));
    const vc::Ink nearEnd = dial::quadInk(0.5, 0.0, 0.995, 0.0);
    EXPECT_GE(nearEnd.r, 253);
    EXPECT_GE(nearEnd.g, 252);
    EXPECT_EQ(nearEnd.b, 244);
    int previousRed = 0;
    for (double p = 0.9; p < 1.0; p += 0.01) {
        const int red = dial::quadInk(0.5, 0.0, p, 0.0).r;
        EXPECT_GE(red, previousRed) << "p " << p;
        previousRed = red;
    }
}

TEST(DialColour, NegativePhaseIsRestAndRestHasNoGlint)
{
    for (double m = 0.05; m < 1.0; m += 0.1)
        for (const double q : {-0.8, -0.4, 0.0, 0.4, 0.8}) {
            EXPECT_EQ(dial::quadInk(m, q, 0.6, -2.5), dial::quadInk(m, q, 0.6, 0.0));
            EXPECT_EQ(dial::quadInk(m, q, 0.6, nan), dial::quadInk(m, q, 0.6, 0.0));
        }
}

TEST(DialColour, DraggingAdvancesTheNextHueBehindTheFront)
{
    // Late in a phase unit the front has passed the whole arc: the next held colour.
    const vc::Ink late = dial::quadInk(0.5, 0.0, 0.5, 0.95);
    EXPECT_EQ(late, (vc::Ink{164, 90, 228})); // (169, 92, 234) at brightness 0.97
    // One unit later the cycle has moved on to the third colour.
    EXPECT_EQ(dial::quadInk(0.5, 0.0, 0.5, 1.95), (vc::Ink{42, 198, 170}));
    // In mid-sweep the quads near the front carry a glint unlike either hue.
    bool glint = false;
    for (double m = 0.025; m < 1.0; m += 0.05) {
        const vc::Ink c = dial::quadInk(m, 0.0, 0.5, 0.5);
        glint = glint || (c != vc::Ink{60, 128, 241} && c != vc::Ink{164, 90, 228});
    }
    EXPECT_TRUE(glint);
}

// Dials drawn 8 times enlarged, so that one arc band spans whole pixels.
struct DialPicture {
    static constexpr double zoom = 8.0;
    static constexpr double cx = 50.0;
    static constexpr double cy = 50.0;
    static constexpr float radius = 35.0f;
    Canvas canvas{800, 800};

    DialPicture(double value, double origin, bool active = false, double phase = 0.0)
    {
        cairo_scale(canvas.cr(), zoom, zoom);
        olventra::glass::rotary(canvas.drawing(), {static_cast<float>(cx), static_cast<float>(cy)}, radius, value,
                                origin, active, phase);
    }

    // The pixel at a dial position, `distance` units from the centre.
    std::uint32_t at(double position, double distance) const
    {
        const double a = dial::angle(position) * std::numbers::pi / 180.0;
        return canvas.pixel(static_cast<int>((cx + distance * std::cos(a)) * zoom),
                            static_cast<int>((cy + distance * std::sin(a)) * zoom));
    }
};

TEST(Rotary, DrawsDiscsTrackAndArcInTheirColours)
{
    const DialPicture dial(0.75, 0.0);
    ASSERT_TRUE(dial.canvas.healthy());
    EXPECT_EQ(dial.at(0.3, 0.825 * DialPicture::radius), 0xFF151617u); // shadow ring between cap and shadow edge
    EXPECT_EQ(dial.at(0.5, DialPicture::radius), 0xFF3C80F1u);         // arc middle band at rest: (60, 128, 241)
    EXPECT_EQ(dial.at(0.9, DialPicture::radius), 0xFF1C202Bu);         // groove beyond the value
    EXPECT_EQ(dial.at(0.9, DialPicture::radius + 3.25), 0xFF6A707Bu);  // rim on the wide part of the track
    EXPECT_EQ(dial.at(0.3, DialPicture::radius + 6.0), 0xFF242526u);   // outside the narrow part
}

TEST(Rotary, CapGradientDependsOnActive)
{
    const DialPicture resting(0.2, 0.0, false);
    const DialPicture dragged(0.2, 0.0, true);
    const auto top = [](const DialPicture& d) { return d.canvas.pixel(400, static_cast<int>((50 - 26) * 8)); };
    const auto bottom = [](const DialPicture& d) { return d.canvas.pixel(400, static_cast<int>((50 + 26) * 8)); };
    EXPECT_LE(colourDistance(top(resting), 0xFF373838), 3);
    EXPECT_LE(colourDistance(bottom(resting), 0xFF2B2C2D), 3);
    EXPECT_LE(colourDistance(top(dragged), 0xFF424240), 3);
    EXPECT_LE(colourDistance(bottom(dragged), 0xFF313130), 3);
}

TEST(Rotary, ValueAtTheEndOfItsSideIsWhite)
{
    const struct {
        double value;
        double origin;
        double probe;
    } cases[] = {{1.0, 0.0, 0.5}, {0.0, 0.5, 0.25}, {1.0, 0.5, 0.75}};
    for (const auto& c : cases) {
        const DialPicture dial(c.value, c.origin);
        EXPECT_EQ(dial.at(c.probe, DialPicture::radius), 0xFFFFFDF4u) << c.value << " from " << c.origin;
    }
}

TEST(Rotary, ValueAtOriginDrawsNoArcButThePointer)
{
    const DialPicture dial(0.5, 0.5);
    EXPECT_EQ(dial.at(0.45, DialPicture::radius), 0xFF1C202Bu); // groove, no arc
    EXPECT_EQ(dial.at(0.5, DialPicture::radius), 0xFFF2F7FFu);  // the pointer straight up
}

TEST(Rotary, SamePhaseSamePixelsAndDraggingChangesThem)
{
    const DialPicture first(0.8, 0.0, true, 2.45);
    const DialPicture again(0.8, 0.0, true, 2.45);
    const DialPicture later(0.8, 0.0, true, 2.6);
    EXPECT_TRUE(first.canvas.samePixels(again.canvas));
    EXPECT_FALSE(first.canvas.samePixels(later.canvas));
}

TEST(Rotary, NonFiniteInputNeverBreaksTheContext)
{
    const DialPicture nanValue(nan, 0.0);
    const DialPicture atOrigin(0.0, 0.0);
    EXPECT_TRUE(nanValue.canvas.healthy());
    EXPECT_TRUE(nanValue.canvas.samePixels(atOrigin.canvas));
    Canvas canvas(100, 100);
    olventra::glass::rotary(canvas.drawing(), {50, 50}, 0.0f, 0.5, 0.0, false, 0.0);
    olventra::glass::rotary(canvas.drawing(), {std::nanf(""), 50}, 35.0f, 0.5, 0.0, false, 0.0);
    EXPECT_TRUE(canvas.healthy());
}

} // namespace
