// The preset panel's file actions: export and import through the file chooser, whose answer is
// read without blocking.
#include "editor/presets/preset_panel.h"

#include "editor/editor_core.h"
#include "editor/layout/layout.h"
#include "editor/paint/value_text.h"
#include "editor/presets/preset_panel_geometry.h"
#include "editor/presets/preset_panel_state.h"
#include "platform/descriptor_copy.h"
#include "presets/factory_presets.h"
#include "presets/name_editing.h"
#include "presets/preset_status.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace olventra::vst3 {

bool PresetPanel::startFileAction(std::optional<std::string_view> started)
{
    if (!started)
        return false;
    setStatus(*started);
    State& s = *state_;
    if (s.fileAction.chooserOpen()) {
        s.watchedFd = platform::copyDescriptor(s.fileAction.answerDescriptor());
        if (s.watchedFd >= 0) {
            services_.watchDescriptor(s.watchedFd);
        } else {
            // Without a descriptor to watch the answer could never arrive.
            s.fileAction.cancel();
            setStatus(presets::status::pickerFailed);
        }
    }
    publish();
    return true;
}

bool PresetPanel::exportHighlighted()
{
    State& s = *state_;
    if (!s.browser.browserOpen || s.dialog.saveOpen)
        return false;
    return startFileAction(s.fileAction.startExport(s.bank, s.browser.browserHighlight));
}

bool PresetPanel::importFile()
{
    State& s = *state_;
    if (!s.browser.browserOpen || s.dialog.saveOpen)
        return false;
    return startFileAction(s.fileAction.startImport());
}

void PresetPanel::stopWatching()
{
    State& s = *state_;
    if (s.watchedFd >= 0) {
        services_.unwatchDescriptor(s.watchedFd);
        platform::closeDescriptor(s.watchedFd);
        s.watchedFd = -1;
    }
}

bool PresetPanel::fileActionBusy() const
{
    return state_->fileAction.busy();
}

void PresetPanel::onChooserReadable()
{
    advanceFileAction();
}

void PresetPanel::advanceFileAction()
{
    State& s = *state_;
    const presets::FileActionOutcome outcome = s.fileAction.advance(s.bank, core_.timeNow());
    // A pipe that closed stays readable for ever: a host that reports it would call us in a loop
    // while the chooser finishes or an import waits for the bank; the tick does the rest.
    if (s.fileAction.answerDescriptor() < 0)
        stopWatching();
    if (!outcome.finished)
        return;
    // An import reloads the bank whatever its outcome.
    bankChanged();
    if (outcome.imported) {
        s.browser.query.clear();
        s.browser.searchFocused = false;
        s.browser.updatePresetResults(outcome.presetId, s.names);
    } else if (s.browser.browserOpen) {
        s.browser.updatePresetResults(s.browser.browserHighlight, s.names);
    }
    host_.focusControl(editor::browseCell);
    setStatus(outcome.status);
    publish();
}

} // namespace olventra::vst3
