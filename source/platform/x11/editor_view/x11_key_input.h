#pragma once

#include "editor/input/key_table.h"

#include <cstdint>

namespace olventra::vst3 {

// A key press from X: the keysym as xkbcommon reports it, the event's state field and its key
// code. Pointer button bits in the state are ignored. Shift+Tab arrives as ISO_Left_Tab and
// counts as Shift. The key code and the state become the key's NativeKey, read back by
// xKeyCode and xKeyState to pass the key on unchanged.
KeyInput keyFromX(std::uint32_t keysym, std::uint16_t state, std::uint8_t keycode);

// The X key code of a NativeKey made by keyFromX; 0 for any other.
std::uint8_t xKeyCode(const NativeKey& key);
// The event state of a NativeKey made by keyFromX.
std::uint16_t xKeyState(const NativeKey& key);

} // namespace olventra::vst3
