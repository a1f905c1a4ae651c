// The preset panel's file actions: export and import through the file chooser, whose answer
// arrives later through the file action's completion.
#include "editor/presets/preset_panel.h"

#include "editor/editor_core.h"
#include "editor/layout/layout.h"
#include "editor/paint/value_text.h"
#include "editor/presets/preset_panel_geometry.h"
#include "editor/presets/preset_panel_state.h"
#include "presets/factory_presets.h"
#include "presets/name_editing.h"
#include "presets/preset_status.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace olventra::vst3 {

// Turns the answer of a start call into the panel's result. Nullopt means that nothing started and
// leaves the status alone; a text that is present, even an empty one, becomes the status.
bool PresetPanel::startFileAction(std::optional<std::string_view> started)
{
    if (!started)
        return false;
    setStatus(*started);
    publish();
    return true;
}

bool PresetPanel::exportHighlighted()
{
    State& s = *state_;
    if (!s.browser.browserOpen || s.dialog.saveOpen)
        return false;
    // startExport decides whether the highlight can be exported; its nullopt comes back to the
    // caller as false.
    return startFileAction(s.fileAction.startExport(s.browser.browserHighlight));
}

bool PresetPanel::importFile()
{
    State& s = *state_;
    if (!s.browser.browserOpen || s.dialog.saveOpen)
        return false;
    return startFileAction(s.fileAction.startImport());
}

bool PresetPanel::fileActionBusy() const
{
    return state_->fileAction.busy();
}

void PresetPanel::fileActionFinished(const presets::FileActionOutcome& outcome)
{
    State& s = *state_;
    // An import reloads the bank whatever its outcome.
    bankChanged();
    if (outcome.imported) {
        // The old query goes before the results are rebuilt around the imported preset, so the
        // list is no longer narrowed by an earlier search.
        s.browser.query.clear();
        s.browser.searchFocused = false;
        s.browser.updatePresetResults(outcome.presetId, s.names);
    } else if (s.browser.browserOpen) {
        // Without an imported preset, an open browser rebuilds its results around the row already
        // highlighted, and the query stays as typed.
        s.browser.updatePresetResults(s.browser.browserHighlight, s.names);
    }
    host_.focusControl(editor::browseCell);
    setStatus(outcome.status);
    publish();
}

} // namespace olventra::vst3
