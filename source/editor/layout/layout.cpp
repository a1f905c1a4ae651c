/*
 * Links design-space points, control ids and rectangles for the editor panel. hit() goes from a
 * point to an id, first by the header band and then by the dial rows, while focusBounds() goes
 * from an id back to a rectangle. Both need to know whether the advanced row is open, because its
 * dials can be hit or focused only then and the graph gives up the space for them.
 */
#include "editor/layout/layout.h"

#include <algorithm>
#include <cmath>

namespace brim::chrome {

using namespace olventra::vst3::editor;

const std::array<Cell, 8> cells{{
    {saveCell, 4, 5},
    {previousCell, 5, 6},
    {nameCell, 6, 10},
    {nextCell, 10, 11},
    {browseCell, 11, 12},
    {advancedCell, 12, 13},
    {helpCell, 13, 14},
    {bypassCell, 14, 15},
}};

olventra::glass::RectF Cell::rect() const
{
    using olventra::vst3::editor::W;
    // One column is W / 15, about 69.4556 units, so saveCell starts at 4 × 69.4556 = 277.82. hit()
    // holds these same edges as literals, so a change to the grid must be made in both places.
    const float x = static_cast<float>(firstColumn) * W / 15.0f;
    return {x, 0.0f, static_cast<float>(endColumn) * W / 15.0f - x, olventra::vst3::editor::headerHeight};
}

} // namespace brim::chrome

namespace olventra::vst3::editor {

int hit(float x, float y, bool advancedOpen)
{
    // NaN fails the ordered comparisons below, so it would slip past the bounds checks and reach a
    // float-to-int conversion that is undefined for it.
    if (!(x == x) || !(y == y))
        return noControl;
    if (y < headerHeight) {
        if (x < 277.82224f)
            return noControl;
        if (x < 347.2778f)
            return saveCell;
        if (x < 416.73334f)
            return previousCell;
        if (x < 694.5556f)
            return noControl; // the name cell shows, it does not act
        if (x < 764.0111f)
            return nextCell;
        if (x < 833.4667f)
            return browseCell;
        if (x < 902.92224f)
            return advancedCell;
        if (x < 972.3778f)
            return helpCell;
        if (x < W)
            return bypassCell;
        return noControl;
    }
    if (x < 0.0f || x >= W)
        return noControl;
    if (advancedOpen) {
        if (y < advancedDialTop)
            return noControl;
        if (y < mainRowTop) {
            // For x just under W, rounding can bring x * 5 / W up to 5, so min keeps the last slot
            // at 4 and the index inside moreKnobs.
            const int slot = std::min(static_cast<int>(std::floor(x * 5.0f / W)), 4);
            return dialId(moreKnobs[static_cast<std::size_t>(slot)]);
        }
    } else if (y < mainRowTop) {
        return noControl;
    }
    if (y < statusLineY) {
        const int slot = std::min(static_cast<int>(std::floor(x * 6.0f / W)), 5);
        return dialId(mainKnobs[static_cast<std::size_t>(slot)]);
    }
    return noControl;
}

glass::RectF focusBounds(int id, bool advancedOpen)
{
    // The id is used as the array index, so cells must stay in HeaderCell order.
    if (isCell(id))
        return brim::chrome::cells[static_cast<std::size_t>(id)].rect();
    if (id == graphControl)
        return graphArea(advancedOpen);
    if (!isDial(id))
        return {};
    const int parameter = id - firstDial;
    if (auto it = std::find(mainKnobs.begin(), mainKnobs.end(), parameter); it != mainKnobs.end()) {
        const auto slot = static_cast<float>(it - mainKnobs.begin());
        return {slot * mainCellWidth, mainRowTop, mainCellWidth, dialRowHeight};
    }
    if (auto it = std::find(moreKnobs.begin(), moreKnobs.end(), parameter); it != moreKnobs.end() && advancedOpen) {
        const auto slot = static_cast<float>(it - moreKnobs.begin());
        return {slot * moreCellWidth, advancedDialTop, moreCellWidth, dialRowHeight};
    }
    return {};
}

glass::RectF graphArea(bool advancedOpen)
{
    return {0.0f, headerHeight, W, advancedOpen ? 362.0f : 475.0f};
}

bool inGrip(float x, float y)
{
    return x >= 1096.0f && x <= designWidth && y >= 657.0f && y <= designHeight;
}

} // namespace olventra::vst3::editor
