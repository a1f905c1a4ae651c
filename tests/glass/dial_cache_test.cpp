#include "glass/dial_cache.h"

#include "glass/rotary.h"
#include "glass/test_canvas.h"

#include <gtest/gtest.h>

namespace {

using olventra::glass::DialCache;
using olventra::testing::Canvas;
using olventra::testing::colourDistance;

// A background with structure, so that a picture pasted at a wrong place or with a wrong edge
// would show.
void stripes(const Canvas& canvas)
{
    for (int x = 0; x < canvas.width(); x += 7) {
        cairo_rectangle(canvas.cr(), x, 0, 3, canvas.height());
        cairo_set_source_rgb(canvas.cr(), 0.2 + 0.001 * x, 0.1, 0.3);
        cairo_fill(canvas.cr());
    }
}

int largestDifference(const Canvas& a, const Canvas& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            largest = std::max(largest, colourDistance(a.pixel(x, y), b.pixel(x, y)));
    return largest;
}

struct Dial {
    float x;
    float y;
    double value;
    double origin;
    bool active;
};

TEST(DialCache, DrawsWhatTheDialDrawsAtEveryWindowScale)
{
    const Dial dials[] = {{86.8f, 579, 0.75, 0.0, false},
                          {260.4583f, 579, 0.5, 0.5, false},
                          {434.1f, 467, 1.0, 0.0, true},
                          {607.7f, 467, 0.1, 0.5, false}};
    for (const double scale : {1.0, 0.75, 0.8660714}) {
        Canvas direct(1120, 680);
        Canvas cached(1120, 680);
        stripes(direct);
        stripes(cached);
        cairo_scale(direct.cr(), scale, scale);
        cairo_scale(cached.cr(), scale, scale);
        DialCache cache;
        for (const Dial& d : dials) {
            olventra::glass::rotary(direct.drawing(), {d.x, d.y}, 35, d.value, d.origin, d.active, 0.0);
            cache.rotary(cached.drawing(), {d.x, d.y}, 35, d.value, d.origin, d.active, 0.0);
        }
        // Composited in one step instead of shape by shape: equal up to 8-bit rounding.
        EXPECT_LE(largestDifference(direct, cached), 3) << "scale " << scale;
        EXPECT_EQ(cache.hits(), 0u);
    }
}

TEST(DialCache, RestingDialsAreCopiedAndChangesRedrawn)
{
    Canvas canvas(300, 200);
    DialCache cache;
    cache.rotary(canvas.drawing(), {100, 100}, 35, 0.3, 0.0, false, 0.0);
    cache.rotary(canvas.drawing(), {100, 100}, 35, 0.3, 0.0, false, 0.0);
    EXPECT_EQ(cache.hits(), 1u);

    // A new value at the same place replaces the picture: the old arc must not remain. Every
    // frame starts from a cleared surface, as the editor's do.
    Canvas direct(300, 200);
    Canvas next(300, 200);
    olventra::glass::rotary(direct.drawing(), {100, 100}, 35, 0.0, 0.0, false, 0.0);
    cache.rotary(next.drawing(), {100, 100}, 35, 0.0, 0.0, false, 0.0);
    EXPECT_EQ(cache.hits(), 1u);
    EXPECT_LE(largestDifference(next, direct), 3);

    // Dragging animates: drawn directly, never from the cache.
    cache.rotary(canvas.drawing(), {100, 100}, 35, 0.0, 0.0, true, 1.3);
    cache.rotary(canvas.drawing(), {100, 100}, 35, 0.0, 0.0, true, 1.3);
    EXPECT_EQ(cache.hits(), 1u);
}

TEST(DialCache, MoreDialsThanPlacesStillDrawCorrectly)
{
    Canvas direct(1200, 100);
    Canvas cached(1200, 100);
    DialCache cache;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 30; ++i) {
            const float x = 20.0f + 39.3f * i;
            olventra::glass::rotary(direct.drawing(), {x, 50}, 15, i / 30.0, 0.0, false, 0.0);
            cache.rotary(cached.drawing(), {x, 50}, 15, i / 30.0, 0.0, false, 0.0);
        }
    EXPECT_LE(largestDifference(direct, cached), 3);
}

TEST(DialCache, ClearForgetsThePictures)
{
    Canvas canvas(200, 200);
    DialCache cache;
    cache.rotary(canvas.drawing(), {100, 100}, 35, 0.6, 0.0, false, 0.0);
    cache.clear();
    cache.rotary(canvas.drawing(), {100, 100}, 35, 0.6, 0.0, false, 0.0);
    EXPECT_EQ(cache.hits(), 0u);
    EXPECT_TRUE(canvas.healthy());
}

} // namespace
