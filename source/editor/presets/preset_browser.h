#pragma once

#include <span>
#include <string>
#include <vector>

namespace olventra::vst3 {

inline constexpr std::size_t maxQueryLength = 32;

// What a point on the open browser panel lands on.
enum class BrowserSpot { outside, query, result, noMatches, blank, importRow, exportRow };

struct BrowserHit {
    BrowserSpot spot = BrowserSpot::outside;
    int row = -1; // for `result`: the visible row, 0..7
};

enum class HighlightMove { up, down, pageUp, pageDown, home, end };

// The preset browser's state and behaviour apart from painting and input routing. `names` is
// the name of every preset in id order (factory presets, then user presets).
struct PresetBrowser {
    bool browserOpen = false;
    std::u16string query;
    bool searchFocused = false;
    std::vector<int> results;
    int browserScroll = 0;
    int browserHighlight = -1;

    // Rebuilds `results` from the query (trimmed of spaces, matched as a case-insensitive
    // substring) and keeps `keep` highlighted when it still matches.
    void updatePresetResults(int keep, std::span<const std::u16string> names);

    // One typed character, or backspace (8). The caller clears the status text and repaints.
    void editPresetQuery(char32_t character, std::span<const std::u16string> names);

    // Browse toggles the panel; opening highlights the current preset, or DEFAULT when "EDITED".
    void toggle(int presetIndex, std::span<const std::u16string> names);
    void close();

    // Escape with the search focused: leave the search and list everything again.
    void leaveSearch(int presetIndex, std::span<const std::u16string> names);

    void moveHighlight(HighlightMove move);

    // One row per wheel message, whatever its delta; the highlight stays.
    void wheel(bool down);

    // After a bank reload shrank the list: forget ids that no longer exist.
    void forgetIdsBeyond(int presetCount);

    // Results at and below the scroll position; rows shown, the top of the Import row, and the
    // panel's bottom (editor/presets/preset_panel_geometry.h).
    int remainingResults() const;
    int visibleRows() const;
    float actionTop() const;
    float bottom() const;

    bool overPresetBrowser(float x, float y) const;
    BrowserHit hitAt(float x, float y) const;

    // The preset id shown on a visible row.
    int resultAtRow(int row) const { return results[static_cast<std::size_t>(browserScroll + row)]; }

    // Export works only on a highlighted user preset that exists.
    bool exportEnabled(int presetCount) const;
};

} // namespace olventra::vst3
