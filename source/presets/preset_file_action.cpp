#include "presets/preset_file_action.h"

#include "presets/factory_presets.h"
#include "presets/portable_file.h"
#include "presets/preset_status.h"

namespace olventra::presets {

std::string_view PresetFileAction::startChooser(platform::ChooserMode mode, const std::string& title)
{
    return chooser_.start(mode, title) ? std::string_view{} : status::pickerFailed;
}

std::optional<std::string_view> PresetFileAction::startExport(const BankStore& store, int browserHighlight)
{
    if (busy() || browserHighlight < static_cast<int>(factoryPresetCount) || browserHighlight >= store.presetCount())
        return std::nullopt;
    // Taken now: the preset list may be reloaded while the chooser is open.
    values_ = store.presets()[static_cast<std::size_t>(browserHighlight)];
    name_ = store.nameFor(browserHighlight);
    exporting_ = true;
    return startChooser(platform::ChooserMode::saveFile, std::string(chooser_title::exportPreset));
}

std::optional<std::string_view> PresetFileAction::startImport()
{
    if (busy())
        return std::nullopt;
    exporting_ = false;
    return startChooser(platform::ChooserMode::openFile, std::string(chooser_title::importPreset));
}

FileActionOutcome PresetFileAction::advance(BankStore& store, std::uint64_t now)
{
    if (pendingImport_)
        return tryImport(store, now);
    const platform::ChooserState state = chooser_.readAnswer();
    switch (state) {
    case platform::ChooserState::running:
        return {};
    case platform::ChooserState::idle:
    case platform::ChooserState::cancelled:
        return {true};
    case platform::ChooserState::failed:
        return {true, status::pickerFailed};
    case platform::ChooserState::chosen:
        break;
    }
    const std::filesystem::path path(chooser_.chosenPath());
    if (exporting_)
        return {true, exportPresetFile(withPortableExtension(path), values_, name_)};
    try {
        pendingImport_ = readPortableFile(path);
    } catch (...) {
        return {true, status::notImported};
    }
    if (!pendingImport_)
        return {true, status::invalidFile};
    importGivesUpAt_ = now + static_cast<std::uint64_t>(BankStore::lockPatience.count());
    return tryImport(store, now);
}

FileActionOutcome PresetFileAction::tryImport(BankStore& store, std::uint64_t now)
{
    const BankOutcome outcome = store.importPreset(*pendingImport_);
    if (outcome.busy && now < importGivesUpAt_)
        return {};
    pendingImport_.reset();
    if (outcome.busy)
        return {true, status::notImported};
    return {true, outcome.status, outcome.succeeded, outcome.presetId};
}

void PresetFileAction::cancel()
{
    chooser_.cancel();
    pendingImport_.reset();
}

} // namespace olventra::presets
