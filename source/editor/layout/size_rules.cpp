/*
 * Keeps the window rectangle on the panel's fixed proportion and inside its width limits. Width
 * decides everything: constrained() derives the height from it and ignores the incoming bottom
 * edge, and gripWidth() reduces a two-axis drag to a width alone. Sums are done in 64 bits and
 * narrowed only after clamping.
 */
#include "editor/layout/size_rules.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace olventra::vst3::editor {
namespace {

constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();

// Round to nearest, halves away from zero, as a 64-bit muldiv.
std::int64_t scaleRounded(std::int64_t value, std::int64_t numerator, std::int64_t denominator)
{
    const std::int64_t product = value * numerator;
    const std::int64_t half = denominator / 2;
    // Adding half and truncating rounds the magnitude, and the sign is put back afterwards: -10 ×
    // 1120 / 680 gives -(11540 / 680) = -16.
    return product >= 0 ? (product + half) / denominator : -((-product + half) / denominator);
}

} // namespace

PixelRect constrained(PixelRect rect)
{
    const std::int64_t width =
        std::clamp<std::int64_t>(std::int64_t{rect.right} - rect.left, minimumWidth, maximumWidth);
    const std::int64_t height = width * 680 / 1120;
    const std::int64_t left = std::min<std::int64_t>(rect.left, int32Max - width);
    const std::int64_t top = std::min<std::int64_t>(rect.top, int32Max - height);
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(left + width),
            static_cast<std::int32_t>(top + height)};
}

bool allowed(const PixelRect& rect)
{
    const std::int64_t width = std::int64_t{rect.right} - rect.left;
    const std::int64_t height = std::int64_t{rect.bottom} - rect.top;
    // 85 / 140 and 680 / 1120 reduce to the same 17 / 28, so this floor matches constrained():
    // width 841 needs height 510.
    return width >= minimumWidth && width <= maximumWidth && height == width * 85 / 140;
}

std::int32_t gripWidth(std::int32_t startWidth, std::int32_t dx, std::int32_t dy)
{
    const std::int64_t scaledDy = scaleRounded(dy, 1120, 680);
    const std::int64_t step = std::llabs(dx) >= std::llabs(scaledDy) ? std::int64_t{dx} : scaledDy;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{startWidth} + step, minimumWidth, maximumWidth));
}

} // namespace olventra::vst3::editor
