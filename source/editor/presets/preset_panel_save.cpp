// The preset panel's save dialog: opening, typing, pasting, saving and retrying a save that found
// the bank busy.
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
#include <utility>

namespace olventra::vst3 {

void PresetPanel::save()
{
    State& s = *state_;
    host_.closeMenuForPanel();
    host_.closeHelp();
    host_.focusControl(editor::saveCell);
    s.browser.close();
    s.dialog.open();
    s.pasteWaiting = false;
    // A save still waiting from an earlier dialog is dropped here, as is an unanswered paste
    // above; otherwise either could act on the newly opened dialog.
    s.pendingSave.reset();
    core_.snapCancel(false);
    setStatus({});
    publish();
}

void PresetPanel::cancelSave()
{
    State& s = *state_;
    s.dialog.cancelName();
    s.pasteWaiting = false;
    // Cancelling also withdraws a save that waits for the bank, so no later retry can store it.
    s.pendingSave.reset();
    core_.highlightCancel(false);
    setStatus({});
    publish();
}

void PresetPanel::saveBank()
{
    State& s = *state_;
    if (s.pendingSave)
        return; // the save asked for earlier still waits for the bank
    // Name and settings are copied now, so typing or turning a dial during the wait does not
    // change what gets stored. The deadline is in timeNow() units: asked at 1000 with a patience
    // of 500, the save gives up at 1500.
    s.pendingSave =
        State::PendingSave{s.dialog.saveName, history_.current(),
                           core_.timeNow() + static_cast<std::uint64_t>(presets::BankStore::lockPatience.count())};
    // The first attempt runs at once; a free bank needs no wait.
    retrySave();
}

// Needs a pending save, since it reads pendingSave without testing it. Each call makes one
// attempt: a busy bank before the deadline leaves everything in place for the next call, and any
// other result ends the wait.
void PresetPanel::retrySave()
{
    State& s = *state_;
    const presets::BankOutcome outcome = s.bank.saveBank(s.pendingSave->name, s.pendingSave->values);
    if (outcome.busy && core_.timeNow() < s.pendingSave->givesUpAt)
        return;
    // Copied before the reset destroys the pending save, because preset.saved() below still needs
    // the values.
    const Settings saved = s.pendingSave->values;
    s.pendingSave.reset();
    if (outcome.busy) {
        setStatus(presets::status::notSaved);
        publish();
        return;
    }
    bankChanged();
    // After a failure the dialog stays open with its name, so the user can change it or press
    // Enter again.
    if (outcome.succeeded) {
        s.dialog.saved();
        s.pasteWaiting = false;
        s.preset.saved(outcome.presetId, saved);
    }
    setStatus(outcome.status);
    publish();
}

void PresetPanel::confirmSave()
{
    if (!state_->dialog.saveOpen)
        return;
    if (state_->dialog.enter() == SaveDialogAction::cancel)
        cancelSave();
    else
        saveBank();
}

void PresetPanel::hover(float x, float y)
{
    State& s = *state_;
    const bool over = s.dialog.saveOpen && s.dialog.overCancel(x, y);
    // Pointer moves that stay on one side of the button's edge end here, without a new highlight
    // or publish.
    if (over == s.dialog.cancelHovered)
        return;
    s.dialog.cancelHovered = over;
    core_.highlightCancel(over);
    publish();
}

bool PresetPanel::dialogKey(const KeyInput& key, char32_t character)
{
    State& s = *state_;
    // Tested apart from the characters because typeCharacter ignores anything below 0x21, a space
    // included.
    const bool shiftSpace = key.key == Key::space && key.shift && !key.control && !key.alt;
    if (shiftSpace)
        s.dialog.typeSpace();
    else if (key.key == Key::backspace || character == presets::backspaceKey)
        s.dialog.typeCharacter(presets::backspaceKey);
    else if (key.key == Key::tab && !key.control && !key.alt)
        s.dialog.toggleCancelFocus();
    else if (character >= 0x21 && !key.control && !key.alt)
        s.dialog.typeCharacter(character);
    // Every key reaching the open dialog is swallowed; a typed character clears the status.
    if (character != 0 || shiftSpace || key.key == Key::backspace)
        setStatus({});
    publish();
    return true;
}

bool PresetPanel::paste()
{
    State& s = *state_;
    if (!s.dialog.saveOpen)
        return false;
    // Set before the request, so that an answer delivered during the call itself is accepted too.
    s.pasteWaiting = true;
    services_.requestClipboardText([this](std::optional<std::u16string> text) { pasteArrived(std::move(text)); });
    return true;
}

void PresetPanel::pasteArrived(std::optional<std::u16string> text)
{
    State& s = *state_;
    // The dialog closed (or was closed and opened again) since the request: the answer is stale.
    if (!s.pasteWaiting || !s.dialog.saveOpen)
        return;
    // One request takes one answer: a further arrival without a new paste() is ignored.
    s.pasteWaiting = false;
    const PasteOutcome outcome = s.dialog.pasteName(text ? std::optional<std::u16string_view>(*text) : std::nullopt);
    setStatus(outcome.accepted ? std::string_view{} : outcome.status);
    publish();
}

} // namespace olventra::vst3
