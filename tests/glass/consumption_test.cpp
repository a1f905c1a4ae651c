#include "glass/consumption.h"

#include "glass/test_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using olventra::glass::RectF;
using olventra::testing::Canvas;

constexpr std::uint32_t background = 0xff242526;
constexpr std::uint32_t element = 0xff4c5a80;
constexpr RectF area{40, 20, 160, 82};

struct Transition {
    float time = 0.5f;
    float amount = 0.5f;
    bool reverse = false;
    bool running = true;
    unsigned long long seed = 0x1234'0000'5678ull;
    float scale = 1.0f;
    RectF rect = area;
};

// Draws the element through the effect; counts how often the content was asked for.
struct Drawn {
    Canvas canvas{240, 122, background};
    int contentCalls = 0;

    explicit Drawn(const Transition& t)
    {
        cairo_t* cr = canvas.cr();
        const auto content = [&] {
            ++contentCalls;
            cairo_rectangle(cr, t.rect.x, t.rect.y, t.rect.width, t.rect.height);
            cairo_set_source_rgb(cr, 0x4c / 255.0, 0x5a / 255.0, 0x80 / 255.0);
            cairo_fill(cr);
        };
        olventra::glass::drawVivoredConsumption(canvas.drawing(), t.rect, t.time, t.amount, t.reverse, t.running,
                                                t.seed, t.scale, content);
    }

    bool blank() const { return canvas.countOther(0, 0, canvas.width(), canvas.height(), background) == 0; }
};

TEST(ConsumptionHash, Lowbias32AndRandomNumbers)
{
    namespace c = olventra::glass::consumption;
    EXPECT_EQ(c::lowbias32(0u), 0u);
    EXPECT_EQ(c::lowbias32(1u), 0x688990C0u);
    EXPECT_EQ(c::lowbias32(0x9E3779B9u), 0x01FCE552u);
    EXPECT_EQ(c::lowbias32(12345u), 0x912EFCF7u);
    // The key is XORed with the seed first; the low 16 bits scale to 0..1.
    EXPECT_DOUBLE_EQ(c::random(1u ^ 77u, 77u), 0x90C0 / 65535.0);
    EXPECT_DOUBLE_EQ(c::random(0u, 0u), 0.0);
}

TEST(Consumption, NotRunningDrawsExactlyTheContent)
{
    Transition plain;
    plain.running = false;
    plain.amount = 1.0f;
    const Drawn reference(plain);
    for (const float amount : {0.0f, 0.3f, 1.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) {
        Transition t = plain;
        t.amount = amount;
        t.time = 0.7f;
        t.reverse = amount > 0.5f;
        const Drawn drawn(t);
        EXPECT_TRUE(drawn.canvas.samePixels(reference.canvas)) << "amount " << amount;
        EXPECT_EQ(drawn.contentCalls, 1);
    }
    EXPECT_EQ(reference.canvas.pixel(120, 60), element);
}

TEST(Consumption, NoAmountDrawsNothing)
{
    for (const float amount : {0.0f, -0.01f, std::numeric_limits<float>::quiet_NaN()}) {
        Transition t;
        t.amount = amount;
        const Drawn drawn(t);
        EXPECT_TRUE(drawn.blank()) << "amount " << amount;
        EXPECT_EQ(drawn.contentCalls, 0);
    }
}

TEST(Consumption, SameSeedSamePixelsOtherSeedOtherPixels)
{
    Transition t;
    t.time = 0.45f; // bumps and embers are alive
    const Drawn first(t);
    const Drawn again(t);
    EXPECT_TRUE(first.canvas.samePixels(again.canvas));
    EXPECT_EQ(first.contentCalls, 1);
    t.seed += 1;
    const Drawn other(t);
    EXPECT_FALSE(first.canvas.samePixels(other.canvas));
    // Only the low 32 bits of the seed count.
    t.seed = 0x1234'0000'5678ull + (1ull << 40);
    const Drawn highBits(t);
    EXPECT_TRUE(first.canvas.samePixels(highBits.canvas));
}

TEST(Consumption, ContentShowsOnlyBehindTheFront)
{
    Transition t;
    t.amount = 0.5f; // front at 40 − 72 + 0.5 · (160 + 144) = 120, slanted ±27
    const Drawn drawn(t);
    EXPECT_EQ(drawn.canvas.pixel(45, 61), element);     // far behind the front
    EXPECT_EQ(drawn.canvas.pixel(195, 61), background); // far ahead of it
    // The seam glows in colour around the front's middle.
    EXPECT_GT(drawn.canvas.countOther(100, 55, 140, 67, background), 0);
}

TEST(Consumption, FullAmountShowsTheWholeElement)
{
    Transition t;
    t.amount = 1.0f; // front 72 units right of the area
    t.time = 0.99f;
    const Drawn drawn(t);
    for (const int x : {41, 80, 120, 150})
        for (const int y : {21, 61, 100})
            EXPECT_EQ(drawn.canvas.pixel(x, y), element) << x << ", " << y;
}

TEST(Consumption, ReverseKeepsTheElementLeftOfAFrontMovingLeft)
{
    Transition t;
    t.reverse = true;
    t.amount = 0.5f;
    const Drawn drawn(t);
    EXPECT_EQ(drawn.canvas.pixel(45, 61), element);
    EXPECT_EQ(drawn.canvas.pixel(200, 61), background);
    t.reverse = false;
    const Drawn forward(t);
    EXPECT_FALSE(drawn.canvas.samePixels(forward.canvas));
}

TEST(Consumption, ExtremeAreasAndScalesDrawSafely)
{
    const struct {
        RectF rect;
        float scale;
    } cases[] = {
        {{10, 5, 200, 112}, 1.0f},    // exactly the glow's rows
        {{10, 0, 200, 122}, 1.0f},    // taller: the 112 rows are stretched
        {{10, 60, 200, 0.4f}, 0.18f}, // shorter than a unit: one row
        {{10, 5, 200, 100}, 0.0f},    // no effect unit: nothing to burn
        {{10, 5, 0, 100}, 1.0f},      {{10, 5, std::numeric_limits<float>::infinity(), 100}, 1.0f},
    };
    for (const auto& c : cases) {
        Transition t;
        t.rect = c.rect;
        t.scale = c.scale;
        t.time = 0.45f;
        const Drawn drawn(t);
        EXPECT_TRUE(drawn.canvas.healthy()) << c.rect.height << " " << c.scale;
    }
    Transition tall;
    tall.rect = {10, 0, 200, 122};
    tall.amount = 0.4f;
    const Drawn drawn(tall);
    // The stretched glow reaches the bottom row of the area.
    EXPECT_GT(drawn.canvas.countOther(0, 119, 240, 122, background), 0);
}

} // namespace
