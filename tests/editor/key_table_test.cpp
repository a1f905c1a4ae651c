#include "editor/input/key_table.h"

#include <gtest/gtest.h>

namespace olventra::vst3 {
namespace {

TEST(KeyTable, ArrowDirections)
{
    EXPECT_EQ(arrowDirection(Key::left), -1);
    EXPECT_EQ(arrowDirection(Key::down), -1);
    EXPECT_EQ(arrowDirection(Key::right), 1);
    EXPECT_EQ(arrowDirection(Key::up), 1);
    EXPECT_EQ(arrowDirection(Key::pageUp), 0);
}

struct HostKeyCase {
    char16_t character;
    std::int16_t keyCode;
    std::int16_t modifiers;
    Key key;
    bool plain;
    Shortcut shortcut;
};

class HostKeys : public ::testing::TestWithParam<HostKeyCase>
{};

TEST_P(HostKeys, ForwardedKeysMapLikeOurOwn)
{
    const HostKeyCase c = GetParam();
    const KeyInput input = keyFromHost(c.character, c.keyCode, c.modifiers);
    EXPECT_EQ(input.key, c.key);
    EXPECT_EQ(input.plain(), c.plain);
    EXPECT_EQ(shortcutOf(input), c.shortcut);
}

// Virtual key codes: 4 Return, 6 Escape, 7 Space; modifier flags: 1 Shift, 2 Alt, 4 Ctrl.
INSTANTIATE_TEST_SUITE_P(Table, HostKeys,
                         ::testing::Values(HostKeyCase{0, 6, 0, Key::escape, true, Shortcut::none},
                                           HostKeyCase{27, 0, 0, Key::escape, true, Shortcut::none},
                                           HostKeyCase{0, 4, 0, Key::enter, true, Shortcut::none},
                                           HostKeyCase{13, 0, 0, Key::enter, true, Shortcut::none},
                                           HostKeyCase{10, 0, 0, Key::enter, true, Shortcut::none},
                                           HostKeyCase{u' ', 0, 0, Key::space, true, Shortcut::none},
                                           HostKeyCase{0, 7, 1, Key::space, false, Shortcut::none},
                                           HostKeyCase{1, 0, 4, Key::letterA, false, Shortcut::selectAll},
                                           HostKeyCase{u'a', 0, 4, Key::letterA, false, Shortcut::selectAll},
                                           HostKeyCase{u'A', 0, 4 | 2, Key::letterA, false, Shortcut::none},
                                           HostKeyCase{u'z', 0, 4, Key::letterZ, false, Shortcut::undo},
                                           HostKeyCase{u'q', 0, 0, Key::none, true, Shortcut::none}));

} // namespace
} // namespace olventra::vst3
