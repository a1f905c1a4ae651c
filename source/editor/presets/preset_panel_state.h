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
#include <vector>

namespace olventra::vst3 {

// The preset panel's own state, shared by its files: the bank, the browser, the save dialog, the
// file action in progress and the current preset.
struct PresetPanel::State {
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
    // Our own duplicate of the chooser's answer descriptor: the run loop watches this one, so it
    // can be unwatched before it is closed even though the chooser closes its descriptor itself
    // while reading the answer.
    int watchedFd = -1;
    bool pasteWaiting = false; // a clipboard request whose answer is still due
};

} // namespace olventra::vst3
