/*
 * Converts an X key press into the editor's KeyInput and keeps enough of the event to forward it
 * later. The keysym is searched in a constant table, the state bits become modifier flags, and the
 * raw key code and state go into the NativeKey that the two readers at the end take apart again.
 * No state is kept between calls.
 */
#include "platform/x11/editor_view/x11_key_input.h"

#include <xcb/xproto.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>

namespace olventra::vst3 {
namespace {

struct KeysymEntry {
    std::uint32_t keysym;
    Key key;
};

// Keypad keys act like their main-block twins (with Num Lock off they report these keysyms);
// letters come in both cases because Shift and Caps Lock change the keysym.
constexpr std::array<KeysymEntry, 41> keysyms{{
    {XKB_KEY_space, Key::space},      {XKB_KEY_KP_Space, Key::space},   {XKB_KEY_Escape, Key::escape},
    {XKB_KEY_Return, Key::enter},     {XKB_KEY_KP_Enter, Key::enter},   {XKB_KEY_Tab, Key::tab},
    {XKB_KEY_ISO_Left_Tab, Key::tab}, {XKB_KEY_KP_Tab, Key::tab},       {XKB_KEY_Up, Key::up},
    {XKB_KEY_KP_Up, Key::up},         {XKB_KEY_Down, Key::down},        {XKB_KEY_KP_Down, Key::down},
    {XKB_KEY_Left, Key::left},        {XKB_KEY_KP_Left, Key::left},     {XKB_KEY_Right, Key::right},
    {XKB_KEY_KP_Right, Key::right},   {XKB_KEY_Prior, Key::pageUp},     {XKB_KEY_KP_Prior, Key::pageUp},
    {XKB_KEY_Next, Key::pageDown},    {XKB_KEY_KP_Next, Key::pageDown}, {XKB_KEY_Home, Key::home},
    {XKB_KEY_KP_Home, Key::home},     {XKB_KEY_End, Key::end},          {XKB_KEY_KP_End, Key::end},
    {XKB_KEY_Menu, Key::contextMenu}, {XKB_KEY_F10, Key::f10},          {XKB_KEY_BackSpace, Key::backspace},
    {XKB_KEY_a, Key::letterA},        {XKB_KEY_A, Key::letterA},        {XKB_KEY_e, Key::letterE},
    {XKB_KEY_E, Key::letterE},        {XKB_KEY_f, Key::letterF},        {XKB_KEY_F, Key::letterF},
    {XKB_KEY_i, Key::letterI},        {XKB_KEY_I, Key::letterI},        {XKB_KEY_v, Key::letterV},
    {XKB_KEY_V, Key::letterV},        {XKB_KEY_y, Key::letterY},        {XKB_KEY_Y, Key::letterY},
    {XKB_KEY_z, Key::letterZ},        {XKB_KEY_Z, Key::letterZ},
}};

} // namespace

KeyInput keyFromX(std::uint32_t keysym, std::uint16_t state, std::uint8_t keycode)
{
    KeyInput input;
    input.native = {keycode, state};
    // A keysym that is not in the table leaves input.key at its default; modifiers and native
    // fields are still filled in.
    for (const auto& entry : keysyms) {
        if (entry.keysym == keysym) {
            input.key = entry.key;
            break;
        }
    }
    input.shift = (state & XCB_MOD_MASK_SHIFT) != 0 || keysym == XKB_KEY_ISO_Left_Tab;
    input.control = (state & XCB_MOD_MASK_CONTROL) != 0;
    input.alt = (state & XCB_MOD_MASK_1) != 0;
    // Caps Lock and Mod2, by convention Num Lock, are left out: state 0x15 (Shift, Control, Mod2)
    // sets shift and control but not this flag.
    input.otherModifier = (state & (XCB_MOD_MASK_3 | XCB_MOD_MASK_4)) != 0;
    return input;
}

std::uint8_t xKeyCode(const NativeKey& key)
{
    // X key codes start at 8, so 0 can stand for none; X11Window::sendKey() refuses it.
    return key.id <= 0xff ? static_cast<std::uint8_t>(key.id) : 0;
}

std::uint16_t xKeyState(const NativeKey& key)
{
    return static_cast<std::uint16_t>(key.detail);
}

} // namespace olventra::vst3
