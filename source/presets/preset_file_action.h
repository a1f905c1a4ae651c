#pragma once

#include "params/settings.h"
#include "platform/file_chooser.h"
#include "presets/bank_store.h"

#include <optional>
#include <string>
#include <string_view>

namespace olventra::presets {

// How an export or import ended, once the chooser answered.
struct FileActionOutcome {
    bool finished = false;     // false: still waiting for the chooser
    std::string_view status{}; // empty after a cancel: the status line stays clear
    bool imported = false;     // the browser lists everything and highlights `presetId`
    int presetId = -1;
};

// One export or import at a time, around the asynchronous file chooser: start it, register
// answerDescriptor() with the host's run loop, call onAnswerReadable() when it is readable, and
// cancel() when the editor closes (the chooser is killed and its answer dropped).
class PresetFileAction
{
public:
    // Export of the highlighted preset. Nothing (nullopt) for a factory preset, no highlight, or
    // while another chooser is open; otherwise the status to show now: empty (cleared), or the
    // picker failure.
    std::optional<std::string_view> startExport(const BankStore& store, int browserHighlight);

    // Import; the status to show now, as for export.
    std::optional<std::string_view> startImport();

    int answerDescriptor() const { return chooser_.answerDescriptor(); }
    bool busy() const { return chooser_.running(); }

    // Reads the chooser's answer; when it is complete, runs the export or the import. An import
    // reloads the bank even when it is refused, so the caller then drops ids past the list and
    // refreshes the browser (highlighting `presetId` after a success).
    FileActionOutcome onAnswerReadable(BankStore& store);

    void cancel() { chooser_.cancel(); }

private:
    std::string_view startChooser(platform::ChooserMode mode, const std::string& title);

    platform::FileChooser chooser_;
    bool exporting_ = false;
    Settings values_{};
    std::u16string name_;
};

} // namespace olventra::presets
