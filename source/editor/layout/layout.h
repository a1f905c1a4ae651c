#pragma once

#include "glass/geometry.h"

#include "editor/user_texts.h"

#include <array>

namespace olventra::vst3::editor {

// The panel is drawn in a fixed 1120 × 680 design space; the window scales it uniformly.
inline constexpr float designWidth = 1120.0f;
inline constexpr float designHeight = 680.0f;
// Width of the working area; the column right of it carries "VST3" and the graph's scale.
inline constexpr float W = 1041.8334f;
inline constexpr float headerHeight = 60.0f;
inline constexpr float mainRowTop = 535.0f;
inline constexpr float advancedRowTop = 421.0f;
inline constexpr float advancedDialTop = 423.0f;
inline constexpr float dialRowHeight = 110.0f;
inline constexpr float statusLineY = 645.0f;
inline constexpr float mainCellWidth = 173.6389f;
inline constexpr float moreCellWidth = 208.36667f;

// Control ids shared by hover, focus, the status text and the menus. The header cells come first,
// left to right; the name cell shows the preset and never acts.
inline constexpr int noControl = -1;
enum HeaderCell : int {
    saveCell = 0,
    previousCell = 1,
    nameCell = 2,
    nextCell = 3,
    browseCell = 4,
    advancedCell = 5,
    helpCell = 6,
    bypassCell = 7,
};
inline constexpr int graphControl = 8;
inline constexpr int compareMenu = 12;
inline constexpr int firstDial = 20;
inline constexpr int dialId(int parameter)
{
    return firstDial + parameter;
}
inline constexpr bool isCell(int id)
{
    return id >= saveCell && id <= bypassCell;
}
inline constexpr bool isDial(int id)
{
    return id >= firstDial && id < firstDial + 12 && id != firstDial + 9;
}

inline constexpr std::array<int, 6> mainKnobs{0, 1, 3, 4, 5, 6};
inline constexpr std::array<int, 5> moreKnobs{2, 7, 8, 10, 11};

// The control under a design-space point, -1 for none. Never the name cell or the graph.
int hit(float x, float y, bool advancedOpen);

// The rectangle the focus ring surrounds; empty for ids without one (or a hidden dial).
glass::RectF focusBounds(int id, bool advancedOpen);

// The graph area: shorter while the advanced row is open.
glass::RectF graphArea(bool advancedOpen);

// The resize grip in the bottom-right corner.
bool inGrip(float x, float y);

// Status-line tips of the dials (by parameter) and of the header cells (by cell id).
inline constexpr const auto& tips = texts::parameterTips;
inline constexpr const auto& cellTips = texts::cellTips;

} // namespace olventra::vst3::editor

namespace brim::chrome {

// The header cells on a 15-column grid over 0…W: {id, first column, end column (exclusive)}.
struct Cell {
    int id;
    int firstColumn;
    int endColumn;
    olventra::glass::RectF rect() const; // full header height
};
extern const std::array<Cell, 8> cells;

} // namespace brim::chrome
