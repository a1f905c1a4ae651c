#pragma once

#include "params/settings.h"
#include "platform/file_chooser.h"
#include "presets/bank_store.h"
#include "presets/row.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace olventra::presets {

// How an export or import ended, once the chooser answered.
struct FileActionOutcome {
    std::string_view status{}; // empty after a cancel: the status line stays clear
    bool imported = false;     // the browser lists everything and highlights `presetId`
    int presetId = -1;
};

// One export or import at a time, around the asynchronous file chooser: start it, and the
// chooser's answer (served by the window layer's run loop and timer) runs the export or the
// import, whose outcome goes to `finished`. An import that finds the bank held by another writer
// is retried on tick() for BankStore::lockPatience. cancel() (the editor closes) kills the
// chooser and drops its answer and a waiting import: `finished` is not called for them.
class PresetFileAction
{
public:
    using Finished = std::function<void(const FileActionOutcome&)>;
    using Clock = std::function<std::uint64_t()>; // the editor's clock in milliseconds

    // `chooser` and `store` must outlive the action. An import reloads the bank even when it is
    // refused, so `finished` then drops ids past the list and refreshes the browser
    // (highlighting `presetId` after a success).
    PresetFileAction(platform::FileChooser& chooser, BankStore& store, Clock now, Finished finished);
    ~PresetFileAction(); // cancels

    PresetFileAction(const PresetFileAction&) = delete;
    PresetFileAction& operator=(const PresetFileAction&) = delete;

    // Export of the highlighted preset. Nothing (nullopt) for a factory preset, no highlight, or
    // while busy; otherwise the status to show now: empty (cleared), or the picker failure.
    std::optional<std::string_view> startExport(int browserHighlight);

    // Import; the status to show now, as for export.
    std::optional<std::string_view> startImport();

    // A chooser is open or a chosen import waits for the bank.
    bool busy() const { return chooserOpen_ || pendingImport_.has_value(); }

    // Every timer tick: retries an import waiting for the bank.
    void tick();

    // Kills a chooser and drops an import still waiting for the bank.
    void cancel();

private:
    std::string_view startChooser(platform::ChooserMode mode, std::string_view title);
    void answered(const platform::ChooserAnswer& answer);
    void tryImport();

    platform::FileChooser& chooser_;
    BankStore& store_;
    Clock now_;
    Finished finished_;
    bool chooserOpen_ = false;
    bool exporting_ = false;
    Settings values_{};
    std::u16string name_;
    std::optional<Row> pendingImport_; // validated, waiting for the bank
    std::uint64_t importGivesUpAt_ = 0;
};

} // namespace olventra::presets
