#include "platform/x11/editor_view/x11_key_input.h"

#include <gtest/gtest.h>

#include <xcb/xproto.h>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace olventra::vst3 {
namespace {

constexpr std::uint32_t shift = XCB_MOD_MASK_SHIFT;
constexpr std::uint32_t capsLock = XCB_MOD_MASK_LOCK;
constexpr std::uint32_t ctrl = XCB_MOD_MASK_CONTROL;
constexpr std::uint32_t alt = XCB_MOD_MASK_1;
constexpr std::uint32_t numLock = XCB_MOD_MASK_2;
constexpr std::uint32_t super = XCB_MOD_MASK_4;
constexpr std::uint32_t altGr = XCB_MOD_MASK_5;
constexpr std::uint32_t button1 = XCB_KEY_BUT_MASK_BUTTON_1;

struct XKeyCase {
    std::uint32_t keysym;
    std::uint32_t state;
    Key key;
    bool plain;
    Shortcut shortcut;
};

class XKeys : public ::testing::TestWithParam<XKeyCase>
{};

TEST_P(XKeys, MapToTheEditorsKeysAndShortcuts)
{
    const XKeyCase c = GetParam();
    const KeyInput input = keyFromX(c.keysym, c.state, 0);
    EXPECT_EQ(input.key, c.key);
    EXPECT_EQ(input.plain(), c.plain);
    EXPECT_EQ(shortcutOf(input), c.shortcut);
}

INSTANTIATE_TEST_SUITE_P(Table, XKeys,
                         ::testing::Values(
                             // Caps Lock, Num Lock, AltGr and held pointer buttons leave a key plain.
                             XKeyCase{XKB_KEY_space, 0, Key::space, true, Shortcut::none},
                             XKeyCase{XKB_KEY_space, capsLock | numLock | altGr | button1, Key::space, true,
                                      Shortcut::none},
                             XKeyCase{XKB_KEY_space, shift, Key::space, false, Shortcut::none},
                             XKeyCase{XKB_KEY_space, super, Key::space, false, Shortcut::none},
                             XKeyCase{XKB_KEY_Escape, numLock, Key::escape, true, Shortcut::none},
                             XKeyCase{XKB_KEY_Return, 0, Key::enter, true, Shortcut::none},
                             XKeyCase{XKB_KEY_KP_Enter, numLock, Key::enter, true, Shortcut::none},
                             XKeyCase{XKB_KEY_ISO_Left_Tab, 0, Key::tab, false, Shortcut::none},
                             XKeyCase{XKB_KEY_KP_Up, 0, Key::up, true, Shortcut::none},
                             XKeyCase{XKB_KEY_KP_8, numLock, Key::none, true, Shortcut::none},
                             XKeyCase{XKB_KEY_Menu, 0, Key::contextMenu, true, Shortcut::none},
                             // Shortcuts from keysym plus Control, whichever case the keysym has.
                             XKeyCase{XKB_KEY_z, ctrl, Key::letterZ, false, Shortcut::undo},
                             XKeyCase{XKB_KEY_z, ctrl | capsLock | numLock, Key::letterZ, false, Shortcut::undo},
                             XKeyCase{XKB_KEY_Z, ctrl | shift, Key::letterZ, false, Shortcut::redo},
                             XKeyCase{XKB_KEY_y, ctrl, Key::letterY, false, Shortcut::redo},
                             XKeyCase{XKB_KEY_z, ctrl | alt, Key::letterZ, false, Shortcut::none},
                             XKeyCase{XKB_KEY_z, ctrl | super, Key::letterZ, false, Shortcut::none},
                             XKeyCase{XKB_KEY_z, 0, Key::letterZ, true, Shortcut::none},
                             XKeyCase{XKB_KEY_a, ctrl, Key::letterA, false, Shortcut::selectAll},
                             XKeyCase{XKB_KEY_A, ctrl | shift, Key::letterA, false, Shortcut::none},
                             XKeyCase{XKB_KEY_v, ctrl, Key::letterV, false, Shortcut::paste},
                             XKeyCase{XKB_KEY_V, ctrl | alt, Key::letterV, false, Shortcut::none},
                             XKeyCase{XKB_KEY_f, ctrl, Key::letterF, false, Shortcut::find},
                             XKeyCase{XKB_KEY_e, ctrl, Key::letterE, false, Shortcut::exportPreset},
                             XKeyCase{XKB_KEY_i, ctrl, Key::letterI, false, Shortcut::importPreset},
                             XKeyCase{XKB_KEY_I, ctrl | shift, Key::letterI, false, Shortcut::none},
                             XKeyCase{XKB_KEY_q, ctrl, Key::none, false, Shortcut::none}));

TEST(KeyTable, KeysFromXKeepTheirCodeAndStateToBePassedOn)
{
    const KeyInput input = keyFromX(XKB_KEY_Delete, numLock | ctrl, 119);
    EXPECT_EQ(input.key, Key::none);
    EXPECT_EQ(xKeyCode(input.native), 119);
    EXPECT_EQ(xKeyState(input.native), numLock | ctrl);
    EXPECT_EQ(keyFromHost(u'z', 0, 0).native.id, 0u) << "the host keeps its own keys";
    EXPECT_EQ(xKeyCode({0x10020, 0}), 0) << "not a key from X";
}

TEST(KeyTable, ShiftTabCountsAsShiftEvenWithoutTheShiftBit)
{
    const KeyInput input = keyFromX(XKB_KEY_ISO_Left_Tab, 0, 0);
    EXPECT_TRUE(input.shift);
    EXPECT_TRUE(isFocusCycleKey(input));
    EXPECT_TRUE(isFocusCycleKey(keyFromX(XKB_KEY_Tab, numLock, 0)));
    EXPECT_FALSE(isFocusCycleKey(keyFromX(XKB_KEY_Tab, ctrl, 0)));
    EXPECT_FALSE(isFocusCycleKey(keyFromX(XKB_KEY_ISO_Left_Tab, alt | shift, 0)));
}

TEST(KeyTable, ContextMenuKeyOrShiftF10WithoutCtrlOrAlt)
{
    EXPECT_TRUE(isContextMenuKey(keyFromX(XKB_KEY_Menu, 0, 0)));
    EXPECT_TRUE(isContextMenuKey(keyFromX(XKB_KEY_Menu, shift, 0)));
    EXPECT_TRUE(isContextMenuKey(keyFromX(XKB_KEY_F10, shift, 0)));
    EXPECT_FALSE(isContextMenuKey(keyFromX(XKB_KEY_F10, 0, 0)));
    EXPECT_FALSE(isContextMenuKey(keyFromX(XKB_KEY_F10, shift | ctrl, 0)));
    EXPECT_FALSE(isContextMenuKey(keyFromX(XKB_KEY_Menu, alt, 0)));
}

} // namespace
} // namespace olventra::vst3
