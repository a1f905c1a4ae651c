#pragma once

#include "params/settings.h"
#include "platform/posix/file_chooser.h"
#include "presets/bank_store.h"
#include "presets/row.h"

#include <cstdint>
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
// answerDescriptor() with the host's run loop, call advance() when it is readable and on every
// timer tick, and cancel() when the editor closes (the chooser is killed and its answer dropped).
// The ticks matter: some hosts never report a pipe that closed without data (a cancel), and an
// import whose bank another writer holds is retried on them.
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
    bool chooserOpen() const { return chooser_.running(); }
    // A chooser is open or a chosen import waits for the bank.
    bool busy() const { return chooser_.running() || pendingImport_.has_value(); }

    // Reads what the chooser answered so far without waiting; once it is complete, runs the
    // export or the import. `now` is the editor's clock in milliseconds: an import that finds the
    // bank held by another writer is tried again on later calls for BankStore::lockPatience. An
    // import reloads the bank even when it is refused, so the caller then drops ids past the list
    // and refreshes the browser (highlighting `presetId` after a success).
    FileActionOutcome advance(BankStore& store, std::uint64_t now);

    // Kills a chooser and drops an import still waiting for the bank.
    void cancel();

private:
    std::string_view startChooser(platform::ChooserMode mode, const std::string& title);
    FileActionOutcome tryImport(BankStore& store, std::uint64_t now);

    platform::FileChooser chooser_;
    bool exporting_ = false;
    Settings values_{};
    std::u16string name_;
    std::optional<Row> pendingImport_; // validated, waiting for the bank
    std::uint64_t importGivesUpAt_ = 0;
};

} // namespace olventra::presets
