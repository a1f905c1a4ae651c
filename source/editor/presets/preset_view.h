#pragma once

#include "params/settings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace olventra::vst3 {

// What the preset panel (editor/presets/preset_panel.h) shows: the presets, the current one, the browser
// and the save dialog. The panel is its only writer; the painter reads it.
struct PresetView {
    // Every preset's values and the user presets' names (the factory names are fixed), in id order.
    std::vector<Settings> presets;
    std::vector<std::string> userNames;
    // The preset the settings hold, or -1 ("EDITED"), and the values it was applied or saved with.
    int presetIndex = -1;
    Settings presetReference{};

    bool browserOpen = false;
    std::string query;
    bool searchFocused = false;
    std::vector<std::int32_t> results;
    std::int32_t browserScroll = 0;
    std::int32_t browserHighlight = -1;

    bool saveOpen = false;
    std::string saveName;
    bool cancelFocused = false;
    bool cancelHovered = false;
};

} // namespace olventra::vst3
