#pragma once

#include <cstdint>

namespace olventra::vst3 {

// The keys the editor reacts to, whether they come from the window system or from a host that
// forwards them through IPlugView::onKeyDown.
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

// The window system's own record of a key event. The editor never reads it; the platform layer
// that made it reads it back to pass the key on to the host exactly as it came. `id` tells the
// physical keys apart (a held key's release is matched to its press by it) and is 0 for keys the
// host delivered itself, which are never passed on; `detail` is whatever else re-sending needs.
// X: the key code and the event state. Win32: the virtual key and the message's lParam.
struct NativeKey {
    std::uint32_t id = 0;
    std::uint64_t detail = 0;

    bool operator==(const NativeKey&) const = default;
};

struct KeyInput {
    Key key = Key::none;
    bool shift = false;
    bool control = false;
    bool alt = false;
    // Super, Hyper and the like: combinations with them belong to the desktop, never to us.
    bool otherModifier = false;
    NativeKey native{};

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
