#include "editor/key_table.h"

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

// VST 3 virtual key codes and modifier flags that the editor uses.
constexpr std::int16_t hostKeyBack = 1;
constexpr std::int16_t hostKeyTab = 2;
constexpr std::int16_t hostKeyReturn = 4;
constexpr std::int16_t hostKeyEscape = 6;
constexpr std::int16_t hostKeySpace = 7;
constexpr std::int16_t hostKeyEnd = 9;
constexpr std::int16_t hostKeyHome = 10;
constexpr std::int16_t hostKeyLeft = 11;
constexpr std::int16_t hostKeyUp = 12;
constexpr std::int16_t hostKeyRight = 13;
constexpr std::int16_t hostKeyDown = 14;
constexpr std::int16_t hostKeyPageUp = 15;
constexpr std::int16_t hostKeyPageDown = 16;
constexpr std::int16_t hostShift = 1 << 0;
constexpr std::int16_t hostAlternate = 1 << 1;
constexpr std::int16_t hostCommand = 1 << 2; // Ctrl outside macOS
constexpr std::int16_t hostControl = 1 << 3; // the macOS Control key

Key keyOfHostCode(std::int16_t code)
{
    switch (code) {
    case hostKeyBack:
        return Key::backspace;
    case hostKeyTab:
        return Key::tab;
    case hostKeyReturn:
        return Key::enter;
    case hostKeyEscape:
        return Key::escape;
    case hostKeySpace:
        return Key::space;
    case hostKeyEnd:
        return Key::end;
    case hostKeyHome:
        return Key::home;
    case hostKeyLeft:
        return Key::left;
    case hostKeyUp:
        return Key::up;
    case hostKeyRight:
        return Key::right;
    case hostKeyDown:
        return Key::down;
    case hostKeyPageUp:
        return Key::pageUp;
    case hostKeyPageDown:
        return Key::pageDown;
    default:
        return Key::none;
    }
}

Key keyOfCharacter(char16_t character)
{
    switch (character) {
    case 1:
        return Key::letterA; // Ctrl+A as a control character
    case 8:
        return Key::backspace;
    case 9:
        return Key::tab;
    case 10:
    case 13:
        return Key::enter;
    case 27:
        return Key::escape;
    case 32:
        return Key::space;
    case u'a':
    case u'A':
        return Key::letterA;
    case u'e':
    case u'E':
        return Key::letterE;
    case u'f':
    case u'F':
        return Key::letterF;
    case u'i':
    case u'I':
        return Key::letterI;
    case u'v':
    case u'V':
        return Key::letterV;
    case u'y':
    case u'Y':
        return Key::letterY;
    case u'z':
    case u'Z':
        return Key::letterZ;
    default:
        return Key::none;
    }
}

} // namespace

KeyInput keyFromX(std::uint32_t keysym, std::uint16_t state, std::uint8_t keycode)
{
    KeyInput input;
    input.code = keycode;
    input.state = state;
    for (const auto& entry : keysyms) {
        if (entry.keysym == keysym) {
            input.key = entry.key;
            break;
        }
    }
    input.shift = (state & XCB_MOD_MASK_SHIFT) != 0 || keysym == XKB_KEY_ISO_Left_Tab;
    input.control = (state & XCB_MOD_MASK_CONTROL) != 0;
    input.alt = (state & XCB_MOD_MASK_1) != 0;
    input.otherModifier = (state & (XCB_MOD_MASK_3 | XCB_MOD_MASK_4)) != 0;
    return input;
}

KeyInput keyFromHost(char16_t character, std::int16_t keyCode, std::int16_t modifiers)
{
    KeyInput input;
    input.key = keyCode != 0 ? keyOfHostCode(keyCode) : keyOfCharacter(character);
    input.shift = (modifiers & hostShift) != 0;
    input.control = (modifiers & hostCommand) != 0;
    input.alt = (modifiers & hostAlternate) != 0;
    input.otherModifier = (modifiers & hostControl) != 0;
    return input;
}

Shortcut shortcutOf(const KeyInput& input)
{
    if (!input.control || input.alt || input.otherModifier) {
        return Shortcut::none;
    }
    switch (input.key) {
    case Key::letterA:
        return input.shift ? Shortcut::none : Shortcut::selectAll;
    case Key::letterZ:
        return input.shift ? Shortcut::redo : Shortcut::undo;
    case Key::letterY:
        return Shortcut::redo;
    case Key::letterV:
        return Shortcut::paste;
    case Key::letterF:
        return input.shift ? Shortcut::none : Shortcut::find;
    case Key::letterE:
        return input.shift ? Shortcut::none : Shortcut::exportPreset;
    case Key::letterI:
        return input.shift ? Shortcut::none : Shortcut::importPreset;
    default:
        return Shortcut::none;
    }
}

bool isContextMenuKey(const KeyInput& input)
{
    if (input.control || input.alt || input.otherModifier) {
        return false;
    }
    return input.key == Key::contextMenu || (input.key == Key::f10 && input.shift);
}

bool isFocusCycleKey(const KeyInput& input)
{
    return input.key == Key::tab && !input.control && !input.alt && !input.otherModifier;
}

int arrowDirection(Key key)
{
    switch (key) {
    case Key::left:
    case Key::down:
        return -1;
    case Key::right:
    case Key::up:
        return +1;
    default:
        return 0;
    }
}

} // namespace olventra::vst3
