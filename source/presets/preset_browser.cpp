#include "presets/preset_browser.h"

#include "presets/bank_store.h"
#include "presets/factory_presets.h"
#include "presets/name_case.h"
#include "presets/name_editing.h"

#include <algorithm>
#include <cmath>

namespace olventra::presets {

namespace geometry = browser_geometry;

void PresetBrowser::updatePresetResults(int keep, std::span<const std::u16string> names)
{
    const std::u16string_view wanted = trimSpaces(query);
    results.clear();
    for (std::size_t id = 0; id < names.size(); ++id) {
        if (containsIgnoringCase(names[id], wanted))
            results.push_back(static_cast<int>(id));
    }
    const auto found = std::find(results.begin(), results.end(), keep);
    if (found != results.end()) {
        browserHighlight = keep;
        browserScroll = std::max(0, static_cast<int>(found - results.begin()) - (geometry::visibleRowCount - 1));
    } else {
        browserHighlight = results.empty() ? -1 : results.front();
        browserScroll = 0;
    }
}

void PresetBrowser::editPresetQuery(char32_t character, std::span<const std::u16string> names)
{
    if (character == backspaceKey)
        removeLastCharacter(query);
    else if (character >= 0x20 && character != 0x7F)
        appendCharacter(query, character, maxQueryLength);
    updatePresetResults(browserHighlight, names);
}

void PresetBrowser::toggle(int presetIndex, std::span<const std::u16string> names)
{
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
    position = std::clamp(position, 0, size - 1);
    browserHighlight = results[static_cast<std::size_t>(position)];
    if (position < browserScroll)
        browserScroll = position;
    else if (position > browserScroll + geometry::visibleRowCount - 1)
        browserScroll = position - (geometry::visibleRowCount - 1);
}

void PresetBrowser::wheel(bool down)
{
    const int last = std::max(0, static_cast<int>(results.size()) - geometry::visibleRowCount);
    browserScroll = std::clamp(browserScroll + (down ? 1 : -1), 0, last);
}

void PresetBrowser::forgetIdsBeyond(int presetCount)
{
    browserHighlight = idWithin(browserHighlight, presetCount);
    std::erase_if(results, [presetCount](int id) { return id >= presetCount; });
    browserScroll = std::clamp(browserScroll, 0, std::max(0, static_cast<int>(results.size()) - 1));
}

int PresetBrowser::visibleRows() const
{
    const int remaining = static_cast<int>(results.size()) - browserScroll;
    return std::min(std::max(remaining, 0), geometry::visibleRowCount);
}

float PresetBrowser::actionTop() const
{
    const int remaining = static_cast<int>(results.size()) - browserScroll;
    // One row stays reserved for a single result or for "No matching presets".
    if (remaining < 2)
        return geometry::queryBottom + geometry::rowHeight;
    return geometry::queryBottom + geometry::rowHeight * static_cast<float>(visibleRows());
}

float PresetBrowser::bottom() const
{
    return actionTop() + 2 * geometry::rowHeight;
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
    if (y >= actions + geometry::rowHeight)
        return {BrowserSpot::exportRow};
    if (y >= actions)
        return {BrowserSpot::importRow};
    const int row = static_cast<int>(std::floor((y - geometry::queryBottom) / geometry::rowHeight));
    if (row < visibleRows())
        return {BrowserSpot::result, row};
    if (results.empty() && row == 0)
        return {BrowserSpot::noMatches};
    return {BrowserSpot::blank};
}

bool PresetBrowser::exportEnabled(int presetCount) const
{
    return browserHighlight >= static_cast<int>(factoryPresetCount) && browserHighlight < presetCount;
}

} // namespace olventra::presets
