/*
 * Keeps the preset browser's state: the search text, the matching preset ids, the scroll position
 * and the highlight. A search edit or opening the panel rebuilds `results` from the names, and the
 * other methods work on that list. The highlight is a preset id, while the scroll is a position in
 * `results`, so moves convert from one to the other. Hit testing and the panel's height both
 * derive from the results left below the scroll position.
 */
#include "editor/presets/preset_browser.h"

#include "editor/presets/preset_panel_geometry.h"
#include "presets/bank_store.h"
#include "presets/factory_presets.h"
#include "presets/name_case.h"
#include "presets/name_editing.h"

#include <algorithm>
#include <cmath>

namespace olventra::vst3 {

namespace geometry = browser_geometry;

void PresetBrowser::updatePresetResults(int keep, std::span<const std::u16string> names)
{
    const std::u16string_view wanted = presets::trimSpaces(query);
    results.clear();
    for (std::size_t id = 0; id < names.size(); ++id) {
        if (presets::containsIgnoringCase(names[id], wanted))
            results.push_back(static_cast<int>(id));
    }
    const auto found = std::find(results.begin(), results.end(), keep);
    if (found != results.end()) {
        browserHighlight = keep;
        // Scrolls just far enough to put the kept preset on the bottom row: with eight rows,
        // position 12 gives scroll 5, and position 3 gives 0.
        browserScroll = std::max(0, static_cast<int>(found - results.begin()) - (geometry::visibleRowCount - 1));
    } else {
        browserHighlight = results.empty() ? -1 : results.front();
        browserScroll = 0;
    }
}

void PresetBrowser::editPresetQuery(char32_t character, std::span<const std::u16string> names)
{
    if (character == presets::backspaceKey)
        presets::removeLastCharacter(query);
    else if (character >= 0x20 && character != 0x7F)
        presets::appendCharacter(query, character, maxQueryLength);
    // Passing the current highlight keeps it through typing while it still matches; once it drops
    // out, the first match replaces it.
    updatePresetResults(browserHighlight, names);
}

void PresetBrowser::toggle(int presetIndex, std::span<const std::u16string> names)
{
    // Cleared before the rebuild below, so the panel opens without the last search's filter.
    query.clear();
    searchFocused = false;
    browserOpen = !browserOpen;
    if (browserOpen)
        updatePresetResults(std::max(presetIndex, 0), names);
}

void PresetBrowser::close()
{
    browserOpen = false;
    query.clear();
    searchFocused = false;
}

void PresetBrowser::leaveSearch(int presetIndex, std::span<const std::u16string> names)
{
    searchFocused = false;
    query.clear();
    updatePresetResults(std::max(presetIndex, 0), names);
}

void PresetBrowser::moveHighlight(HighlightMove move)
{
    if (results.empty())
        return;
    const int size = static_cast<int>(results.size());
    const auto found = std::find(results.begin(), results.end(), browserHighlight);
    // A highlight missing from the list counts as position 0, so `down` then lands on the second
    // result.
    int position = found == results.end() ? 0 : static_cast<int>(found - results.begin());
    switch (move) {
    case HighlightMove::up:
        position -= 1;
        break;
    case HighlightMove::down:
        position += 1;
        break;
    case HighlightMove::pageUp:
        position -= geometry::visibleRowCount;
        break;
    case HighlightMove::pageDown:
        position += geometry::visibleRowCount;
        break;
    case HighlightMove::home:
        position = 0;
        break;
    case HighlightMove::end:
        position = size - 1;
        break;
    }
    // Page moves can overshoot: `pageUp` from position 3 gives -5, which becomes 0.
    position = std::clamp(position, 0, size - 1);
    browserHighlight = results[static_cast<std::size_t>(position)];
    // Scrolls only when the highlight leaves the window: at scroll 2 rows 2 to 9 show, so moving
    // to 10 sets scroll 3.
    if (position < browserScroll)
        browserScroll = position;
    else if (position > browserScroll + geometry::visibleRowCount - 1)
        browserScroll = position - (geometry::visibleRowCount - 1);
}

void PresetBrowser::wheel(bool down)
{
    // The last scroll that still fills the panel: 20 results give 12, and eight or fewer give 0.
    const int last = std::max(0, static_cast<int>(results.size()) - geometry::visibleRowCount);
    browserScroll = std::clamp(browserScroll + (down ? 1 : -1), 0, last);
}

void PresetBrowser::forgetIdsBeyond(int presetCount)
{
    browserHighlight = presets::idWithin(browserHighlight, presetCount);
    std::erase_if(results, [presetCount](int id) { return id >= presetCount; });
    // Bounded by the last result, not the last full page, so at least one result stays in view
    // unless the list is empty.
    browserScroll = std::clamp(browserScroll, 0, std::max(0, static_cast<int>(results.size()) - 1));
}

int PresetBrowser::remainingResults() const
{
    return static_cast<int>(results.size()) - browserScroll;
}

int PresetBrowser::visibleRows() const
{
    return geometry::visibleRows(remainingResults());
}

float PresetBrowser::actionTop() const
{
    return geometry::actionTop(remainingResults());
}

float PresetBrowser::bottom() const
{
    return geometry::bottom(remainingResults());
}

bool PresetBrowser::overPresetBrowser(float x, float y) const
{
    return browserOpen && x >= geometry::left && x < geometry::right && y >= geometry::top && y < bottom();
}

BrowserHit PresetBrowser::hitAt(float x, float y) const
{
    if (!overPresetBrowser(x, y))
        return {};
    if (y < geometry::queryBottom)
        return {BrowserSpot::query};
    const float actions = actionTop();
    // Tested from the bottom up, so each check needs only its row's top edge.
    if (y >= actions + geometry::rowHeight)
        return {BrowserSpot::exportRow};
    if (y >= actions)
        return {BrowserSpot::importRow};
    // Counts from the scroll position, not the list's start; `resultAtRow` adds `browserScroll`
    // back.
    const int row = static_cast<int>(std::floor((y - geometry::queryBottom) / geometry::rowHeight));
    if (row < visibleRows())
        return {BrowserSpot::result, row};
    if (results.empty() && row == 0)
        return {BrowserSpot::noMatches};
    return {BrowserSpot::blank};
}

bool PresetBrowser::exportEnabled(int presetCount) const
{
    // Factory presets come first in id order, so the lower bound excludes them and also the -1 of
    // no highlight.
    return browserHighlight >= static_cast<int>(presets::factoryPresetCount) && browserHighlight < presetCount;
}

} // namespace olventra::vst3
