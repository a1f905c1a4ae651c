/*
 * Plays timed presses into DoubleClick and checks which ones complete a pair, the rule remembering
 * the last unpaired press until a match uses it up or forget() drops it.
 */
#include "editor/input/double_click.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace olventra::vst3 {
namespace {

struct Press {
    std::uint32_t time;
    std::int32_t x;
    std::int32_t y;
    bool doubleClick;
};

TEST(DoubleClick, SecondPressWithin500MsAnd4PixelsOnly)
{
    struct Case {
        const char* name;
        std::vector<Press> presses;
    };
    // The first case sits on both limits, 500 ms and 4 pixels on each axis, so they are inclusive.
    // The wrap case runs from 16 ms before the 32-bit overflow to 0x100, a gap of 272 ms.
    const Case cases[] = {
        {"quick and still", {{1000, 10, 10, false}, {1500, 14, 6, true}}},
        {"one ms too late", {{1000, 10, 10, false}, {1501, 10, 10, false}}},
        {"five pixels away", {{1000, 10, 10, false}, {1100, 15, 10, false}}},
        {"a third press starts a new pair",
         {{1000, 10, 10, false}, {1100, 10, 10, true}, {1200, 10, 10, false}, {1300, 10, 10, true}}},
        {"across the server clock's wrap", {{0xfffffff0u, 3, 3, false}, {0x100, 3, 3, true}}},
        {"a late press pairs with the next", {{1000, 0, 0, false}, {2000, 0, 0, false}, {2400, 0, 0, true}}},
    };
    for (const Case& c : cases) {
        DoubleClick rule;
        for (const Press& p : c.presses)
            EXPECT_EQ(rule.press(p.time, p.x, p.y), p.doubleClick) << c.name << " at " << p.time;
    }
}

TEST(DoubleClick, ForgetBreaksAPair)
{
    DoubleClick rule;
    rule.press(1000, 0, 0);
    rule.forget();
    EXPECT_FALSE(rule.press(1100, 0, 0));
}

} // namespace
} // namespace olventra::vst3
