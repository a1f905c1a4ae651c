#include "presets/preset_file_action.h"

#include "presets/factory_presets.h"
#include "presets/portable_file.h"
#include "presets/preset_status.h"

#include <filesystem>
#include <string>
#include <utility>

namespace olventra::presets {

PresetFileAction::PresetFileAction(platform::FileChooser& chooser, BankStore& store, Clock now, Finished finished)
    : chooser_(chooser), store_(store), now_(std::move(now)), finished_(std::move(finished))
{}

PresetFileAction::~PresetFileAction()
{
    cancel();
}

std::string_view PresetFileAction::startChooser(platform::ChooserMode mode, std::string_view title)
{
    platform::ChooserRequest request{mode, std::string(title), {}};
    request.filters.push_back({std::string(chooser_filter::presetLabel), "*." + std::string(portableExt)});
    chooserOpen_ = chooser_.start(request, [this](const platform::ChooserAnswer& answer) { answered(answer); });
    return chooserOpen_ ? std::string_view{} : status::pickerFailed;
}

std::optional<std::string_view> PresetFileAction::startExport(int browserHighlight)
{
    if (busy() || browserHighlight < static_cast<int>(factoryPresetCount) || browserHighlight >= store_.presetCount())
        return std::nullopt;
    // Taken now: the preset list may be reloaded while the chooser is open.
    values_ = store_.presets()[static_cast<std::size_t>(browserHighlight)];
    name_ = store_.nameFor(browserHighlight);
    exporting_ = true;
    return startChooser(platform::ChooserMode::saveFile, chooser_title::exportPreset);
}

std::optional<std::string_view> PresetFileAction::startImport()
{
    if (busy())
        return std::nullopt;
    exporting_ = false;
    return startChooser(platform::ChooserMode::openFile, chooser_title::importPreset);
}

void PresetFileAction::answered(const platform::ChooserAnswer& answer)
{
    chooserOpen_ = false;
    switch (answer.result) {
    case platform::ChooserResult::cancelled:
        finished_({});
        return;
    case platform::ChooserResult::failed:
        finished_({status::pickerFailed});
        return;
    case platform::ChooserResult::chosen:
        break;
    }
    // UTF-8, as choosers answer; a narrow path on Windows would be read in the ANSI code page.
    const std::filesystem::path path(std::u8string(answer.path.begin(), answer.path.end()));
    if (exporting_) {
        finished_({exportPresetFile(withPortableExtension(path), values_, name_)});
        return;
    }
    std::optional<Row> row;
    try {
        row = readPortableFile(path);
    } catch (...) {
        finished_({status::notImported});
        return;
    }
    if (!row) {
        finished_({status::invalidFile});
        return;
    }
    pendingImport_ = std::move(row);
    importGivesUpAt_ = now_() + static_cast<std::uint64_t>(BankStore::lockPatience.count());
    tryImport();
}

void PresetFileAction::tick()
{
    if (pendingImport_)
        tryImport();
}

void PresetFileAction::tryImport()
{
    const BankOutcome outcome = store_.importPreset(*pendingImport_);
    if (outcome.busy && now_() < importGivesUpAt_)
        return;
    pendingImport_.reset();
    if (outcome.busy)
        finished_({status::notImported});
    else
        finished_({outcome.status, outcome.succeeded, outcome.presetId});
}

void PresetFileAction::cancel()
{
    if (chooserOpen_)
        chooser_.cancel();
    chooserOpen_ = false;
    pendingImport_.reset();
}

} // namespace olventra::presets
