/*
 * Runs the preset browser, the save dialog and preset file import and export for the editor. Input
 * handlers change the private state, then publish copies it into the view and asks for a repaint.
 * Work that cannot finish at once, such as a save on a busy bank or a file chooser still open, is
 * kept in that state and carried on by the timer tick or by the chooser's descriptor. After a save
 * or import, everything derived from the bank is refreshed before publishing, so no stale preset
 * id is drawn. While the save dialog is open it takes presses and keys ahead of the browser.
 */
#include "editor/preset_panel.h"

#include "editor/editor_core.h"
#include "editor/layout.h"
#include "editor/preset_browser.h"
#include "editor/preset_panel_geometry.h"
#include "editor/save_dialog.h"
#include "editor/value_text.h"
#include "presets/bank_store.h"
#include "presets/factory_presets.h"
#include "presets/name_editing.h"
#include "presets/preset_apply.h"
#include "presets/preset_file_action.h"
#include "presets/preset_status.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace olventra::vst3 {

// The working state behind view_. A change here is not drawn until publish, or a direct write as
// in forgetPreset, carries it over.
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
        // On the clock of core_.timeNow(). It is set once per save, so retries do not extend the
        // wait.
        std::uint64_t givesUpAt;
    };
    std::optional<PendingSave> pendingSave;
    // Our own duplicate of the chooser's answer descriptor: the run loop watches this one, so it
    // can be unwatched before it is closed even though the chooser closes its descriptor itself
    // while reading the answer.
    int watchedFd = -1;
    bool pasteWaiting = false; // a clipboard request whose answer is still due
};

PresetPanel::PresetPanel(EditorCore& core, EditHistory& history, PresetServices& services, PresetPanelHost& host)
    : state_(std::make_unique<State>()), core_(core), history_(history), services_(services), host_(host)
{
    // A bank that cannot be read leaves the factory presets; saving reports the storage message.
    state_->bank.loadBank();
    // The names and the current preset are both derived from the bank, so they must follow
    // loadBank. The view is filled before the core is given it.
    state_->names = state_->bank.allNames();
    state_->preset = presets::CurrentPreset(history.current(), state_->bank.presets());
    publish();
    core_.showPresets(view_);
}

PresetPanel::~PresetPanel()
{
    core_.hidePresets();
    // The watched descriptor is a duplicate this panel owns, so it has to be released before State
    // is destroyed.
    stopWatching();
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
    // Written straight to the view instead of through publish, so this call asks for no repaint
    // itself.
    view_.presetIndex = -1;
}

// Copies the whole state every time, so callers need not track what changed. Lists are cleared or
// reassigned first, leaving no entries from a longer earlier one.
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

// Brings the names and stored ids back in step with the bank. It does not publish: callers first
// set the status and whatever else the outcome changes.
void PresetPanel::bankChanged()
{
    State& s = *state_;
    s.names = s.bank.allNames();
    // A reload may have shrunk the list (the file changed outside this editor): no id may point
    // past it, or the next paint would read beyond the list.
    s.preset.check(history_.current(), s.bank.presetCount());
    s.browser.forgetIdsBeyond(s.bank.presetCount());
}

void PresetPanel::browse()
{
    State& s = *state_;
    host_.closeHelp();
    s.browser.toggle(s.preset.presetIndex(), s.names);
    // browserKey handles the list keys only while the Browse cell has the focus, so opening must
    // move it there. Closing leaves the focus alone.
    if (s.browser.browserOpen)
        host_.focusControl(editor::browseCell);
    publish();
}

void PresetPanel::save()
{
    State& s = *state_;
    host_.closeMenuForPanel();
    host_.closeHelp();
    host_.focusControl(editor::saveCell);
    s.browser.close();
    s.dialog.open();
    // The dialog starts afresh: a clipboard answer still due will be ignored, and an earlier save
    // still waiting for the bank is dropped.
    s.pasteWaiting = false;
    s.pendingSave.reset();
    core_.snapCancel(false);
    setStatus({});
    publish();
}

void PresetPanel::previous()
{
    applyPreset(presets::previousPresetId(state_->preset.presetIndex(), state_->bank.presetCount()));
}

void PresetPanel::next()
{
    applyPreset(presets::nextPresetId(state_->preset.presetIndex(), state_->bank.presetCount()));
}

void PresetPanel::applyPreset(int id)
{
    State& s = *state_;
    // An id outside the bank is ignored before it can index the list; the browser then stays open
    // as well.
    if (id < 0 || id >= s.bank.presetCount())
        return;
    const presets::ApplyResult result =
        presets::applyPresetValues(history_.parameters(), s.bank.presets()[static_cast<std::size_t>(id)]);
    // A preset that alters nothing adds no history entry.
    if (result.changed)
        history_.record({result.before, result.after});
    // What the controller now holds is the reference, so a stored off-grid switch or Key Low Cut
    // value (snapped when applied) does not turn the header to "EDITED".
    s.preset.applied(id, result.after);
    s.browser.close();
    // Without a hint for this preset the previous status text stays.
    if (const auto hint = presets::statusAfterApplying(id))
        setStatus(editor::utf8(hint->data()));
    publish();
}

void PresetPanel::closeBrowser()
{
    state_->browser.close();
    host_.closeHelp();
    publish();
}

void PresetPanel::cancelSave()
{
    State& s = *state_;
    s.dialog.cancelName();
    s.pasteWaiting = false;
    // Without this, a save still waiting for the bank would be written by a later tick despite the
    // cancel.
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
    // Name and settings are copied now, so typing or turning dials during the wait does not change
    // what is saved. If timeNow() were 1000 and the patience 500, a bank still busy at 1499 would
    // be tried again, and at 1500 reported as not saved.
    s.pendingSave =
        State::PendingSave{s.dialog.saveName, history_.current(),
                           core_.timeNow() + static_cast<std::uint64_t>(presets::BankStore::lockPatience.count())};
    retrySave();
}

// Needs pendingSave to be set: saveBank fills it just before the call, and tick tests it.
void PresetPanel::retrySave()
{
    State& s = *state_;
    const presets::BankOutcome outcome = s.bank.saveBank(s.pendingSave->name, s.pendingSave->values);
    // Still in time: the request stays in place for the next tick and the dialog stays open.
    if (outcome.busy && core_.timeNow() < s.pendingSave->givesUpAt)
        return;
    // Copied out because the reset destroys the pending values, which preset.saved still needs.
    const Settings saved = s.pendingSave->values;
    s.pendingSave.reset();
    // Patience ran out. The dialog stays open with its name, and with pendingSave empty a new
    // Enter can start another attempt.
    if (outcome.busy) {
        setStatus(presets::status::notSaved);
        publish();
        return;
    }
    // Runs for success and failure alike, and before preset.saved, so old ids are checked against
    // the new list before the saved preset becomes the current one.
    bankChanged();
    if (outcome.succeeded) {
        s.dialog.saved();
        s.pasteWaiting = false;
        // The reference is the settings that were saved, not the present ones, which may have
        // moved while the save waited.
        s.preset.saved(outcome.presetId, saved);
    }
    setStatus(outcome.status);
    publish();
}

void PresetPanel::confirmSave()
{
    if (!state_->dialog.saveOpen)
        return;
    // Every answer other than cancel goes on to saveBank.
    if (state_->dialog.enter() == SaveDialogAction::cancel)
        cancelSave();
    else
        saveBank();
}

void PresetPanel::leaveSearch()
{
    State& s = *state_;
    s.browser.leaveSearch(s.preset.presetIndex(), s.names);
    publish();
}

// Leaves publishing to the caller; press and find both do it next.
void PresetPanel::focusSearch()
{
    state_->browser.searchFocused = true;
    host_.focusControl(editor::browseCell);
    setStatus({});
}

// Returns whether the panel used up the press. False can still come with a change of state, as
// when a press outside closes the browser.
bool PresetPanel::press(float x, float y, bool onSaveControl, bool doubleClick)
{
    State& s = *state_;
    if (s.dialog.saveOpen) {
        const bool inPanel = x >= save_dialog_geometry::left && x < save_dialog_geometry::right &&
                             y >= save_dialog_geometry::top && y < save_dialog_geometry::bottom;
        // Above the panel, only the Save control counts as part of the dialog.
        const bool saving = y < save_dialog_geometry::top && onSaveControl;
        // The dialog sees every press, even outside its panel. The result returned below depends
        // on the position alone, so a press elsewhere that leads to a cancel is still reported as
        // unused.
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
        // The second press of a double click is swallowed, or it would ask for another file
        // action.
        if (!doubleClick)
            importFile();
        return true;
    case BrowserSpot::exportRow:
        if (!doubleClick)
            exportHighlighted();
        return true;
    // Empty parts of the browser use up the press, so it does not pass through to what lies
    // beneath.
    case BrowserSpot::noMatches:
    case BrowserSpot::blank:
        return true;
    }
    return true;
}

void PresetPanel::hover(float x, float y)
{
    State& s = *state_;
    const bool over = s.dialog.saveOpen && s.dialog.overCancel(x, y);
    // Only a change repaints, not every pointer move. With the dialog closed, over is false, so a
    // leftover highlight is cleared by the next move.
    if (over == s.dialog.cancelHovered)
        return;
    s.dialog.cancelHovered = over;
    core_.highlightCancel(over);
    publish();
}

bool PresetPanel::overPresetBrowser(float x, float y) const
{
    return state_->browser.overPresetBrowser(x, y);
}

bool PresetPanel::wheel(float x, float y, bool down)
{
    State& s = *state_;
    if (s.dialog.saveOpen || !s.browser.overPresetBrowser(x, y))
        return false;
    s.browser.wheel(down);
    publish();
    return true;
}

bool PresetPanel::dialogKey(const KeyInput& key, char32_t character)
{
    State& s = *state_;
    // A space is typed with Shift held. A plain Space types nothing, since its character 0x20 is
    // below the 0x21 limit of the last branch.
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

bool PresetPanel::browserKey(const KeyInput& key, char32_t character)
{
    State& s = *state_;
    // Combinations with Control or Alt are handed back unused, even while the search has the
    // focus.
    if (key.control || key.alt)
        return false;
    if (s.browser.searchFocused) {
        // Zero means the key is not text for the query. Arrows, Enter and the like then go on to
        // the list below, so the highlight can be moved while searching.
        char32_t typed = 0;
        if (key.key == Key::backspace || character == presets::backspaceKey)
            typed = presets::backspaceKey;
        else if (key.key == Key::space && key.shift && core_.inputView().focus == editor::browseCell)
            typed = U' ';
        else if (character >= 0x21 && character != 0x7F)
            typed = character;
        if (typed != 0) {
            s.browser.editPresetQuery(typed, s.names);
            setStatus({});
            publish();
            return true;
        }
    }
    if (core_.inputView().focus != editor::browseCell)
        return false;
    HighlightMove move{};
    switch (key.key) {
    case Key::enter:
        // With nothing highlighted Enter is still used up, so it has no further effect.
        if (s.browser.browserHighlight < 0)
            return true;
        applyPreset(s.browser.browserHighlight);
        return true;
    case Key::up:
        move = HighlightMove::up;
        break;
    case Key::down:
        move = HighlightMove::down;
        break;
    case Key::pageUp:
        move = HighlightMove::pageUp;
        break;
    case Key::pageDown:
        move = HighlightMove::pageDown;
        break;
    case Key::home:
        move = HighlightMove::home;
        break;
    case Key::end:
        move = HighlightMove::end;
        break;
    default:
        return false;
    }
    s.browser.moveHighlight(move);
    publish();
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

bool PresetPanel::paste()
{
    State& s = *state_;
    if (!s.dialog.saveOpen)
        return false;
    // Set before the request, so an answer delivered from within that call would be accepted too.
    s.pasteWaiting = true;
    services_.requestClipboardText();
    return true;
}

void PresetPanel::pasteArrived(std::optional<std::u16string> text)
{
    State& s = *state_;
    // The dialog closed (or was closed and opened again) since the request: the answer is stale.
    if (!s.pasteWaiting || !s.dialog.saveOpen)
        return;
    // One request accepts one answer; a second arrival finds the flag cleared and is dropped.
    s.pasteWaiting = false;
    const PasteOutcome outcome = s.dialog.pasteName(text ? std::optional<std::u16string_view>(*text) : std::nullopt);
    // An accepted paste clears the status, a refused one shows the dialog's reason.
    setStatus(outcome.accepted ? std::string_view{} : outcome.status);
    publish();
}

bool PresetPanel::find()
{
    State& s = *state_;
    if (s.dialog.saveOpen)
        return false;
    // browse toggles, so calling it with the browser open would close it.
    if (!s.browser.browserOpen)
        browse();
    focusSearch();
    publish();
    return true;
}

// Takes the status text of an action that has begun, or nothing when none did, in which case the
// status and view stay as they are.
bool PresetPanel::startFileAction(std::optional<std::string_view> started)
{
    if (!started)
        return false;
    setStatus(*started);
    State& s = *state_;
    if (s.fileAction.chooserOpen()) {
        // The duplicate gets its own number and is closed on exec, so programs started later do
        // not inherit it. A failure gives -1, which stopWatching ignores.
        s.watchedFd = ::fcntl(s.fileAction.answerDescriptor(), F_DUPFD_CLOEXEC, 0);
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
        // Unwatched before closing: once closed, the number can be reused, and the run loop would
        // be watching an unrelated descriptor. The -1 afterwards lets several callers run this
        // without closing twice.
        services_.unwatchDescriptor(s.watchedFd);
        ::close(s.watchedFd);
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

void PresetPanel::tick()
{
    // The save and the file action are independent, so one tick may advance both.
    if (state_->pendingSave)
        retrySave();
    if (state_->fileAction.busy())
        advanceFileAction();
}

void PresetPanel::advanceFileAction()
{
    State& s = *state_;
    // Reached from the descriptor and from the timer, so there may be nothing new; an unfinished
    // outcome then leaves the browser and status untouched.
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
        // The query is emptied so that it cannot filter the imported preset out of the results it
        // is to be highlighted in.
        s.browser.query.clear();
        s.browser.searchFocused = false;
        s.browser.updatePresetResults(outcome.presetId, s.names);
    } else if (s.browser.browserOpen) {
        // After an export or a failed import the query and highlight are kept, but the results are
        // rebuilt from the current names.
        s.browser.updatePresetResults(s.browser.browserHighlight, s.names);
    }
    host_.focusControl(editor::browseCell);
    setStatus(outcome.status);
    publish();
}

void PresetPanel::check()
{
    state_->preset.check(history_.current(), state_->bank.presetCount());
    // Publishes only when the index differs from the one on view, so frequent calls cost no
    // repaint.
    if (view_.presetIndex != state_->preset.presetIndex())
        publish();
}

void PresetPanel::focusLost()
{
    State& s = *state_;
    // Losing the focus abandons the dialog, including a save still waiting for the bank. The
    // browser stays open and only its search focus ends.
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
    // Unwatched before the cancel, so the run loop no longer watches for an answer from a chooser
    // being given up.
    stopWatching();
    state_->fileAction.cancel();
}

} // namespace olventra::vst3
