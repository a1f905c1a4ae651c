#pragma once

#include "editor/presets/preset_browser.h"
#include "editor/presets/preset_panel.h"
#include "editor/presets/save_dialog.h"
#include "params/settings.h"
#include "presets/bank_store.h"
#include "presets/preset_apply.h"
#include "presets/preset_file_action.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace olventra::vst3 {

// The preset panel's own state, shared by its files: the bank, the browser, the save dialog, the
// file action in progress and the current preset.
struct PresetPanel::State {
    State(platform::FileChooser& chooser, presets::PresetFileAction::Clock now,
          presets::PresetFileAction::Finished finished)
        : fileAction(chooser, bank, std::move(now), std::move(finished))
    {}

    presets::BankStore bank;
    std::vector<std::u16string> names; // every preset's name in id order, for the search
    PresetBrowser browser;
    SaveDialog dialog;
    presets::PresetFileAction fileAction;
    presets::CurrentPreset preset;
    // A save that found the bank held by another writer: the name and settings of the Enter that
    // asked for it, retried on the timer until the bank is free or patience runs out.
    struct PendingSave {
        std::u16string name;
        Settings values;
        std::uint64_t givesUpAt;
    };
    std::optional<PendingSave> pendingSave;
    bool pasteWaiting = false; // a clipboard request whose answer is still due
};

} // namespace olventra::vst3
