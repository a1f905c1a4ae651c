#pragma once

#include <algorithm>

// Where the preset browser and the save dialog lie, in design units: hit testing and painting
// both read these.
namespace olventra::vst3 {

namespace browser_geometry {
inline constexpr float left = 694.5556f;
inline constexpr float right = 1041.8334f;
inline constexpr float width = 347.2778f;
inline constexpr float top = 60.0f;
inline constexpr float queryBottom = 92.0f; // the search field is the first row
inline constexpr float rowHeight = 32.0f;
inline constexpr int visibleRowCount = 8;
// Text inside the rows, and the focus ring around a row or the search field.
inline constexpr float textLeft = left + 14.0f;
inline constexpr float queryTextWidth = width - 24.0f;
inline constexpr float rowTextWidth = width - 20.0f;
inline constexpr float ringLeft = left + 2.0f;
inline constexpr float ringWidth = width - 4.0f;
inline constexpr float ringInset = 2.0f;

// Rows shown when `remaining` results lie at and below the scroll position.
constexpr int visibleRows(int remaining)
{
    return std::min(std::max(remaining, 0), visibleRowCount);
}
// The top of the Import row: one row stays reserved for a single result or for "No matching
// presets".
constexpr float actionTop(int remaining)
{
    if (remaining < 2)
        return queryBottom + rowHeight;
    return queryBottom + rowHeight * static_cast<float>(visibleRows(remaining));
}
// The panel's bottom, below the Import and Export rows.
constexpr float bottom(int remaining)
{
    return actionTop(remaining) + 2 * rowHeight;
}
} // namespace browser_geometry

namespace save_dialog_geometry {
inline constexpr float left = 694.5556f;
inline constexpr float right = 1041.8334f;
inline constexpr float width = 347.2778f;
inline constexpr float top = 60.0f;
inline constexpr float bottom = 178.0f;
inline constexpr float textLeft = left + 14.0f;
// The name field and its text.
inline constexpr float nameFieldLeft = left + 12.0f;
inline constexpr float nameFieldWidth = width - 24.0f;
inline constexpr float nameTop = 92.0f;
inline constexpr float nameHeight = 34.0f;
inline constexpr float nameTextLeft = left + 22.0f;
inline constexpr float nameTextWidth = width - 44.0f;
// The Cancel button in the bottom-right corner.
inline constexpr float cancelLeft = 949.8334f;
inline constexpr float cancelTop = 126.0f;
inline constexpr float cancelWidth = right - cancelLeft;
inline constexpr float cancelHeight = bottom - cancelTop;
} // namespace save_dialog_geometry

} // namespace olventra::vst3
