#pragma once

#include "editor/input/key_table.h"

#include <cstdint>

namespace olventra::vst3 {

// The editor window's events in the editor's own terms: each platform's view translates its
// window system's events (X buttons and focus details, Win32 messages) into these.

// Where the pointer is: window pixels and screen pixels.
struct PointerPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t rootX = 0;
    std::int32_t rootY = 0;
};

// Primary: the left button of a right-handed mouse; secondary: the one that opens menus.
enum class PointerButton { primary, secondary, other };

struct PointerEvent {
    PointerButton button = PointerButton::other;
    PointerPosition at{};
    // Milliseconds of the window system's input clock (it may wrap); only differences count.
    std::uint32_t timeMs = 0;
};

// One wheel movement: 120 per notch, positive away from the user.
struct WheelEvent {
    PointerPosition at{};
    double delta = 0.0;
};

struct KeyEvent {
    KeyInput key{};
    char32_t text = 0;   // the code point the key types, 0 for none
    bool repeat = false; // presses only: an auto-repeat
};

// Where the keyboard focus went.
enum class FocusChange {
    gained,
    // Elsewhere inside the host's top-level window: a window manager gives it to the host's
    // window on every click, and hosts move it among their own.
    movedWithinHost,
    // To another top-level window, or a keyboard grab took it.
    lost,
};

} // namespace olventra::vst3
