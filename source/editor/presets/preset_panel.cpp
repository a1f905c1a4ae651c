// The preset panel's construction, what it shows, the header's preset steps, and the routing of
// presses, keys, ticks and focus to the browser (preset_panel_browser.cpp), the save dialog
// (preset_panel_save.cpp) and the file actions (preset_panel_files.cpp).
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

PresetPanel::PresetPanel(EditorCore& core, EditHistory& history, PresetServices& services, PresetPanelHost& host)
    : core_(core), history_(history), services_(services), host_(host)
{
    state_ = std::make_unique<State>(
        services.fileChooser(), [&core] { return core.timeNow(); },
        [this](const presets::FileActionOutcome& outcome) { fileActionFinished(outcome); });
    // A bank that cannot be read leaves the factory presets; saving reports the storage message.
    state_->bank.loadBank();
    state_->names = state_->bank.allNames();
    state_->preset = presets::CurrentPreset(history.current(), state_->bank.presets());
    publish();
    core_.showPresets(view_);
}

PresetPanel::~PresetPanel()
{
    core_.hidePresets();
}

bool PresetPanel::browserOpen() const
{
    return state_->browser.browserOpen;
}

bool PresetPanel::saveOpen() const
{
    return state_->dialog.saveOpen;
}

bool PresetPanel::searchFocused() const
{
    return state_->browser.searchFocused;
}

bool PresetPanel::cancelFocused() const
{
    return state_->dialog.cancelFocused;
}

int PresetPanel::presetIndex() const
{
    return state_->preset.presetIndex();
}

void PresetPanel::forgetPreset()
{
    state_->preset.edited();
    view_.presetIndex = -1;
}

void PresetPanel::publish()
{
    const State& s = *state_;
    view_.presets = s.bank.presets();
    view_.userNames.clear();
    for (const std::u16string& name : s.bank.userNames())
        view_.userNames.push_back(editor::utf8(name.c_str()));
    view_.presetIndex = s.preset.presetIndex();
    view_.presetReference = s.preset.reference();

    view_.browserOpen = s.browser.browserOpen;
    view_.query = editor::utf8(s.browser.query.c_str());
    view_.searchFocused = s.browser.searchFocused;
    view_.results.assign(s.browser.results.begin(), s.browser.results.end());
    view_.browserScroll = s.browser.browserScroll;
    view_.browserHighlight = s.browser.browserHighlight;

    view_.saveOpen = s.dialog.saveOpen;
    view_.saveName = editor::utf8(s.dialog.saveName.c_str());
    view_.cancelFocused = s.dialog.cancelFocused;
    view_.cancelHovered = s.dialog.cancelHovered;
    core_.repaint();
}

void PresetPanel::setStatus(std::string_view text)
{
    core_.setStatus(text);
}

void PresetPanel::bankChanged()
{
    State& s = *state_;
    s.names = s.bank.allNames();
    // A reload may have shrunk the list (the file changed outside this editor): no id may point
    // past it, or the next paint would read beyond the list.
    s.preset.check(history_.current(), s.bank.presetCount());
    s.browser.forgetIdsBeyond(s.bank.presetCount());
}

void PresetPanel::previous()
{
    check(); // the host may have moved a value since the last paint
    applyPreset(presets::previousPresetId(state_->preset.presetIndex(), state_->bank.presetCount()));
}

void PresetPanel::next()
{
    check();
    applyPreset(presets::nextPresetId(state_->preset.presetIndex(), state_->bank.presetCount()));
}

void PresetPanel::applyPreset(int id)
{
    State& s = *state_;
    if (id < 0 || id >= s.bank.presetCount())
        return;
    const presets::ApplyResult result =
        presets::applyPresetValues(history_.parameters(), s.bank.presets()[static_cast<std::size_t>(id)]);
    if (result.changed)
        history_.record({result.before, result.after});
    // What the controller now holds is the reference, so a stored off-grid switch or Key Low Cut
    // value (snapped when applied) does not turn the header to "EDITED".
    s.preset.applied(id, result.after);
    s.browser.close();
    if (const auto hint = presets::statusAfterApplying(id))
        setStatus(editor::utf8(hint->data()));
    publish();
}

bool PresetPanel::press(float x, float y, bool onSaveControl, bool doubleClick)
{
    State& s = *state_;
    if (s.dialog.saveOpen) {
        const bool inPanel = x >= save_dialog_geometry::left && x < save_dialog_geometry::right &&
                             y >= save_dialog_geometry::top && y < save_dialog_geometry::bottom;
        const bool saving = y < save_dialog_geometry::top && onSaveControl;
        switch (s.dialog.press(x, y, onSaveControl)) {
        case SaveDialogAction::save:
            saveBank();
            break;
        case SaveDialogAction::cancel:
            cancelSave();
            break;
        case SaveDialogAction::none:
            publish();
            break;
        }
        return inPanel || saving;
    }
    if (!s.browser.browserOpen)
        return false;

    const BrowserHit hit = s.browser.hitAt(x, y);
    switch (hit.spot) {
    case BrowserSpot::outside:
        host_.focusControl(-1);
        // A press on Browse toggles the browser itself; closing it here would reopen it.
        if (editor::hit(x, y, core_.inputView().advancedOpen) != editor::browseCell)
            s.browser.close();
        publish();
        return false;
    case BrowserSpot::query:
        focusSearch();
        publish();
        return true;
    case BrowserSpot::result:
        applyPreset(s.browser.resultAtRow(hit.row));
        return true;
    case BrowserSpot::importRow:
        if (!doubleClick)
            importFile();
        return true;
    case BrowserSpot::exportRow:
        if (!doubleClick)
            exportHighlighted();
        return true;
    case BrowserSpot::noMatches:
    case BrowserSpot::blank:
        return true;
    }
    return true;
}

bool PresetPanel::keyDown(const KeyInput& key, char32_t character)
{
    if (state_->dialog.saveOpen)
        return dialogKey(key, character);
    if (state_->browser.browserOpen)
        return browserKey(key, character);
    return false;
}

void PresetPanel::tick()
{
    if (state_->pendingSave)
        retrySave();
    state_->fileAction.tick();
}

void PresetPanel::check()
{
    state_->preset.check(history_.current(), state_->bank.presetCount());
    if (view_.presetIndex != state_->preset.presetIndex())
        publish();
}

void PresetPanel::focusLost()
{
    State& s = *state_;
    if (s.dialog.saveOpen)
        cancelSave();
    if (s.browser.searchFocused) {
        s.browser.searchFocused = false;
        publish();
    }
}

void PresetPanel::close()
{
    focusLost();
    state_->fileAction.cancel();
}

} // namespace olventra::vst3
