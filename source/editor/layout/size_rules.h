#pragma once

#include <cstdint>

namespace olventra::vst3::editor {

// The window is a uniform scaling of the 1120 × 680 design: 840 to 1120 pixels wide, height
// ⌊width × 17 / 28⌋.
inline constexpr int minimumWidth = 840;
inline constexpr int maximumWidth = 1120;

struct PixelRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

constexpr std::int32_t heightFor(std::int32_t width)
{
    return width * 680 / 1120;
}

// The nearest allowed rectangle with the same top-left corner. Works in 64 bits; a corner so
// close to the end of the coordinate range that the rectangle would not fit is moved back.
PixelRect constrained(PixelRect rect);

// Whether the rectangle already obeys the size rule exactly.
bool allowed(const PixelRect& rect);

// One step of a corner-grip drag: the width asked for when the pointer moved (dx, dy) screen
// pixels from where the drag began at `startWidth`. Vertical travel counts in design proportion,
// the larger of the two wins (horizontal on a tie).
std::int32_t gripWidth(std::int32_t startWidth, std::int32_t dx, std::int32_t dy);

} // namespace olventra::vst3::editor
