#pragma once

#include <cstdint>

namespace olventra::vst3 {

// The keys the editor reacts to, whether they come from X (keysym + modifier state) or from a
// host that forwards them through IPlugView::onKeyDown.
enum class Key {
    none,
    space,
    escape,
    enter,
    tab,
    up,
    down,
    left,
    right,
    pageUp,
    pageDown,
    home,
    end,
    contextMenu,
    f10,
    backspace,
    letterA,
    letterE,
    letterF,
    letterI,
    letterV,
    letterY,
    letterZ,
};

struct KeyInput {
    Key key = Key::none;
    bool shift = false;
    bool control = false;
    bool alt = false;
    // Super, Hyper and the like: combinations with them belong to the desktop, never to us.
    bool otherModifier = false;
    // The X key code and event state the key came with, to pass it on to the host unchanged;
    // code 0 for keys the host delivered itself.
    std::uint8_t code = 0;
    std::uint16_t state = 0;

    // No modifier held. Caps Lock, Num Lock and AltGr (Mod5) do not count.
    bool plain() const { return !shift && !control && !alt && !otherModifier; }
};

// A key forwarded by the host: VST 3 virtual key code, character and modifier flags. A code of
// 0 means the host sent only the character.
KeyInput keyFromHost(char16_t character, std::int16_t keyCode, std::int16_t modifiers);

// The Ctrl shortcuts, decided from the key and the modifiers (never from the typed text).
enum class Shortcut { none, selectAll, undo, redo, paste, find, exportPreset, importPreset };
Shortcut shortcutOf(const KeyInput& input);

// The context-menu key, or Shift+F10.
bool isContextMenuKey(const KeyInput& input);

// Tab or Shift+Tab without Ctrl and Alt moves the keyboard focus.
bool isFocusCycleKey(const KeyInput& input);

// Left/Down -1, Right/Up +1, otherwise 0.
int arrowDirection(Key key);

} // namespace olventra::vst3
