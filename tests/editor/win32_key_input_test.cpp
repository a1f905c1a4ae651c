// Win32 key messages into the editor's keys: the virtual keys it uses, the modifiers (Alt also
// from the message's context bit), and the native record that passes a key on unchanged.
#include "platform/win32/editor_view/win32_key_input.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace olventra::vst3 {
namespace {

TEST(Win32KeyInput, VirtualKeysBecomeTheEditorsKeys)
{
    struct Case {
        std::uint32_t virtualKey;
        Key key;
    };
    const Case cases[] = {
        {VK_SPACE, Key::space},
        {VK_ESCAPE, Key::escape},
        {VK_RETURN, Key::enter},
        {VK_TAB, Key::tab},
        {VK_UP, Key::up},
        {VK_DOWN, Key::down},
        {VK_LEFT, Key::left},
        {VK_RIGHT, Key::right},
        {VK_PRIOR, Key::pageUp},
        {VK_NEXT, Key::pageDown},
        {VK_HOME, Key::home},
        {VK_END, Key::end},
        {VK_APPS, Key::contextMenu},
        {VK_F10, Key::f10},
        {VK_BACK, Key::backspace},
        {'A', Key::letterA},
        {'E', Key::letterE},
        {'F', Key::letterF},
        {'I', Key::letterI},
        {'V', Key::letterV},
        {'Y', Key::letterY},
        {'Z', Key::letterZ},
        {VK_F5, Key::none},
        {VK_DELETE, Key::none},
        {'S', Key::none},
        {VK_CONTROL, Key::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.virtualKey);
        const KeyInput input = keyFromWin32(c.virtualKey, 0x00390001, false, {});
        EXPECT_EQ(input.key, c.key);
        EXPECT_TRUE(input.plain());
    }
}

TEST(Win32KeyInput, ModifiersComeFromTheKeyStateAndAltFromTheContextBit)
{
    const KeyInput shifted = keyFromWin32(VK_TAB, 0x000f0001, false, {true, false, false, false});
    EXPECT_TRUE(shifted.shift);
    EXPECT_FALSE(shifted.control);
    const KeyInput control = keyFromWin32('Z', 0x002c0001, false, {false, true, false, false});
    EXPECT_TRUE(control.control);
    EXPECT_FALSE(control.plain());
    // WM_SYSKEYDOWN with Alt down says so in bit 29, whatever the key state read later says.
    const KeyInput alt = keyFromWin32(VK_SPACE, 0x20390001, true, {});
    EXPECT_TRUE(alt.alt);
    EXPECT_FALSE(alt.plain());
    const KeyInput windows = keyFromWin32('E', 0x00120001, false, {false, false, false, true});
    EXPECT_TRUE(windows.otherModifier);
    EXPECT_FALSE(windows.plain());
}

TEST(Win32KeyInput, NativeRecordPassesTheKeyOnAsItCame)
{
    const KeyInput press = keyFromWin32(VK_F5, 0x013f0001, true, {});
    EXPECT_EQ(win32VirtualKey(press.native), std::uint32_t{VK_F5});
    EXPECT_EQ(win32KeyFlags(press.native), 0x013f0001u);
    EXPECT_TRUE(win32SystemKey(press.native));
    EXPECT_FALSE(win32SystemKey(keyFromWin32(VK_F5, 0x013f0001, false, {}).native));
    // Keys the host forwarded have no virtual key here and are never passed on.
    EXPECT_EQ(win32VirtualKey(keyFromHost(u' ', 7, 0).native), 0u);

    // A release: one repeat, the same scan code, extended and context bits, previous state and
    // transition set, whatever the press's repeat count was.
    EXPECT_EQ(win32ReleaseFlags(0x00390001), 0xc0390001u);
    EXPECT_EQ(win32ReleaseFlags(0x41530005), 0xc1530001u);
    EXPECT_EQ(win32ReleaseFlags(0x20390001), 0xe0390001u);
    EXPECT_EQ(win32ReleaseFlags(0xc0390001), 0xc0390001u);
    EXPECT_TRUE(win32Repeat(0x40390001));
    EXPECT_FALSE(win32Repeat(0x00390001));
}

} // namespace
} // namespace olventra::vst3
