#pragma once

#include "editor/input/key_table.h"

#include <cstdint>

namespace olventra::vst3 {

// A key press from X: the keysym as xkbcommon reports it, the event's state field and its key
// code. Pointer button bits in the state are ignored. Shift+Tab arrives as ISO_Left_Tab and
// counts as Shift.
KeyInput keyFromX(std::uint32_t keysym, std::uint16_t state, std::uint8_t keycode);

} // namespace olventra::vst3
