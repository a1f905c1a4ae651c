// EditorInput's key routing: the modal keys, the typed value, shortcuts, the focused control's
// keys and the focus cycle.
#include "editor/input/editor_input.h"

#include "editor/editor_core.h"
#include "editor/input/context_menu_actions.h"
#include "editor/input/context_menu_model.h"
#include "editor/input/key_focus_cycle.h"
#include "editor/layout/layout.h"
#include "editor/user_texts.h"

namespace olventra::vst3 {
namespace {

// Ctrl, Alt and Super combinations are commands: text fields leave them to the host.
bool commandKey(const KeyInput& key)
{
    return key.control || key.alt || key.otherModifier;
}

} // namespace

// Keys ---------------------------------------------------------------------------------------

ModalState EditorInput::modalState() const
{
    // Gathers the state afresh for each modal key, so modalDown chooses from one consistent
    // picture of the panel, menu, entry and drags.
    ModalState state;
    state.saveOpen = panel_->saveOpen();
    state.cancelFocused = panel_->cancelFocused();
    // Owner 0 is a valid parameter, so only a negative value means that no menu is open.
    state.menuOpen = view_.menuFor >= 0;
    state.numericMode = entry_.open();
    state.browserOpen = panel_->browserOpen();
    state.searchFocused = panel_->searchFocused();
    state.helpOpen = view_.helpOpen;
    state.resizing = core_.sizeState().resizing;
    state.dialDragging = dials_.drag().active();
    state.windowFocused = windowFocused_;
    return state;
}

void EditorInput::runModal(ModalAction action)
{
    switch (action) {
    case ModalAction::cancelSave:
        panel_->cancelSave();
        break;
    case ModalAction::saveBank:
        panel_->confirmSave();
        break;
    case ModalAction::closeMenu:
        closeMenu();
        break;
    case ModalAction::applyNumeric:
        // A rejected value leaves the menu open under the out-of-range status. An accepted one
        // clears that status and closes the menu, and with it the entry.
        if (applyNumericEntry(entry_, history_)) {
            core_.setStatus({});
            closeMenu();
        } else {
            core_.setStatus(texts::valueOutOfRange);
        }
        break;
    case ModalAction::selectMenuRow:
        selectMenuRow(view_.menuRow);
        break;
    case ModalAction::clearSearch:
        panel_->leaveSearch();
        break;
    case ModalAction::closeOverlays:
        if (panel_->browserOpen())
            panel_->closeBrowser();
        view_.helpOpen = false;
        endDrag();
        break;
    case ModalAction::notConsumed:
    case ModalAction::consumed:
        break;
    }
}

bool EditorInput::modalKey(const KeyInput& key, bool repeat)
{
    // The caller passes Escape or Enter only; any other key would be treated as Enter here.
    const ModalKey modal = key.key == Key::escape ? ModalKey::escape : ModalKey::enter;
    const ModalAction action = modalDown(held_, modal, repeat, modalState());
    // Only notConsumed lets the key travel on. The consumed action does nothing in runModal, yet
    // the key still counts as taken.
    if (action == ModalAction::notConsumed)
        return false;
    runModal(action);
    return true;
}

bool EditorInput::numericKey(const KeyInput& key, char32_t character)
{
    // moveFocus closes the menu and the entry with it, so cycling the focus drops the typed value
    // without applying it.
    if (isFocusCycleKey(key)) {
        moveFocus(key.shift);
        return true;
    }
    // False here makes keyDown hand the combination to the host, since its fallback for an open
    // entry excludes command keys.
    if (key.control || key.alt || key.otherModifier)
        return false;
    if (key.key == Key::backspace) {
        entry_.backspace();
        return true;
    }
    // Every other typed character belongs to the entry while it is open, allowed or not.
    if (character >= 0x20) {
        entry_.type(character);
        return true;
    }
    return false;
}

void EditorInput::moveFocus(bool backwards)
{
    closeMenu();
    if (panel_->browserOpen())
        panel_->closeBrowser();
    view_.focus = nextFocus(view_.focus, backwards, view_.advancedOpen);
    core_.setStatus({});
    core_.hover(editor::noControl);
}

bool EditorInput::shortcut(const KeyInput& key, bool repeat)
{
    switch (shortcutOf(key)) {
    case Shortcut::undo:
    case Shortcut::redo:
        closeMenu();
        setStatus(history_.restoreEdit(shortcutOf(key) == Shortcut::redo));
        return true;
    case Shortcut::find:
        // When the panel declines the search, the keyboard focus is not pulled into the window and
        // the key stays unhandled here.
        if (!panel_->find())
            return false;
        services_.takeFocus();
        return true;
    case Shortcut::exportPreset:
        // Export and import need the open browser and ignore auto-repeat, so holding the keys down
        // does not start the action again.
        return panel_->browserOpen() && !repeat && panel_->exportHighlighted();
    case Shortcut::importPreset:
        return panel_->browserOpen() && !repeat && panel_->importFile();
    // keyDown deals with these itself, paste for the save dialog and select-all for the typed
    // value, so here they count as unhandled.
    case Shortcut::paste:
    case Shortcut::selectAll:
    case Shortcut::none:
        break;
    }
    return false;
}

bool EditorInput::keyControls(const KeyInput& key, bool repeat)
{
    if (key.control || key.alt || key.otherModifier)
        return false;
    if (isFocusCycleKey(key)) {
        moveFocus(key.shift);
        return true;
    }
    const int focus = view_.focus;
    // While a menu is open the focused control must not react, or Enter and the arrows would act
    // on a dial behind the menu.
    if (focus < 0 || view_.menuFor >= 0)
        return false;
    const bool hasMenu = focus == editor::graphControl || editor::isDial(focus);
    const bool menuKey = isContextMenuKey(key);
    if (menuKey || key.key == Key::enter) {
        // A held Enter is swallowed, so auto-repeat cannot run a cell's action again and again.
        if (key.key == Key::enter && repeat)
            return true;
        if (hasMenu) {
            const glass::RectF box = editor::focusBounds(focus, view_.advancedOpen);
            const MenuPoint point = keyboardMenuPoint(box.x, box.y, box.width, box.height);
            // Focus ids count dials from firstDial while menus are owned by parameter index: focus
            // firstDial + 3 opens the menu of parameter 3.
            openMenu(focus == editor::graphControl ? abMenuOwner : focus - editor::firstDial, point.x, point.y);
            return true;
        }
        // The menu key does nothing on a header cell; only Enter runs the cell's action.
        if (menuKey || !editor::isCell(focus))
            return false;
        action(focus);
        return true;
    }
    const int direction = arrowDirection(key.key);
    if (direction != 0 && editor::isDial(focus)) {
        dials_.arrow(focus - editor::firstDial, direction, key.shift);
        return true;
    }
    return false;
}

bool EditorInput::keyDown(const KeyInput& key, char32_t character, bool repeat)
{
    // The steps run in order of precedence: select-all in the typed value, Space, modal keys, the
    // save dialog, the typed value, an open menu, shortcuts, the browser, then the focused
    // control. Wrapping them in a lambda lets each return early while the code below still either
    // publishes or passes the key on.
    const auto handled = [&]() -> bool {
        const bool saveOpen = panel_->saveOpen();
        const bool browserOpen = panel_->browserOpen();
        if (shortcutOf(key) == Shortcut::selectAll && entry_.open() && !saveOpen && !browserOpen)
            return entry_.selectAll();
        if (key.key == Key::space) {
            // A plain Space is never ours: it starts and stops the host's playback.
            if (key.plain())
                return false;
            // Shift+Space is offered to the panel as text. With the save dialog open it is taken
            // even if the panel has no use for it; with only the browser open an unused one goes
            // to the host.
            if (key.shift && !key.control && !key.alt && (saveOpen || browserOpen))
                return panel_->keyDown(key, character) || saveOpen;
        }
        const bool modal = key.key == Key::escape || key.key == Key::enter;
        if (modal && key.plain() && modalKey(key, repeat))
            return true;
        if (saveOpen) {
            // Escape or Enter that modalKey did not take, for example because of a modifier, still
            // stays with the dialog.
            if (modal)
                return true;
            if (shortcutOf(key) == Shortcut::paste) {
                // A held paste key is consumed on each repeat but pastes once.
                if (!repeat)
                    panel_->paste();
                return true;
            }
            // A held Tab would flicker the focus between the name and Cancel.
            if (!(repeat && key.key == Key::tab))
                panel_->keyDown(key, character);
            return true; // everything else stays with the dialog
        }
        // A text field keeps the editing keys it does not use (Delete, the arrows): elsewhere
        // they would edit the host's project.
        if (entry_.open())
            return numericKey(key, character) || !commandKey(key);
        // Comes before the browser and the focused control, so Up and Down move the menu's
        // highlight, the row Enter later runs through runModal, and do not turn a dial.
        if (view_.menuFor >= 0 && !key.control && !key.alt && (key.key == Key::up || key.key == Key::down)) {
            const int rows = menuRowCount(view_.menuFor, view_.hostMenu);
            view_.menuRow = stepMenuRow(view_.menuRow, key.key == Key::up ? -1 : +1, rows);
            return true;
        }
        if (shortcut(key, repeat))
            return true;
        // Focus-cycle keys are kept from the panel so that they reach keyControls, whose moveFocus
        // closes the browser.
        if (browserOpen && !key.control && !key.alt && !key.otherModifier && !isFocusCycleKey(key) &&
            key.key != Key::escape && panel_->keyDown(key, character))
            return true;
        if (keyControls(key, repeat))
            return true;
        // With the search field focused, keys nothing else used are still kept from the host, as
        // with the typed value; command combinations go out.
        return browserOpen && panel_->searchFocused() && !commandKey(key);
    }();
    if (handled)
        publish();
    else
        passOn(key, repeat);
    return handled;
}

bool EditorInput::keyUp(const KeyInput& key)
{
    // Its own release, with the modifiers held now.
    if (forwarded_.release(key.native)) {
        // Follows the press to the host whatever has opened in the editor since, so the key does
        // not stay down there.
        services_.passKeyToHost(key.native, false);
        return false;
    }
    switch (key.key) {
    case Key::escape:
    case Key::enter: {
        const bool swallowed = held_.release(key.key == Key::escape ? ModalKey::escape : ModalKey::enter);
        // Runs for an unswallowed release too, so painting sees the current held-key bits.
        publish();
        return swallowed;
    }
    default:
        return false;
    }
}

} // namespace olventra::vst3
