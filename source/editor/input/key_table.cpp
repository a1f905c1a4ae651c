#include "editor/input/key_table.h"

namespace olventra::vst3 {
namespace {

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
