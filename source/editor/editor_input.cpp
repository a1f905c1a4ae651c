#include "editor/editor_input.h"

#include "editor/context_menu_actions.h"
#include "editor/context_menu_model.h"
#include "editor/editor_core.h"
#include "editor/key_focus_cycle.h"
#include "editor/layout.h"
#include "editor/user_texts.h"

namespace olventra::vst3 {
namespace {

bool isParameter(int owner)
{
    return owner >= 0 && owner < parameterCount;
}

// Ctrl, Alt and Super combinations are commands: text fields leave them to the host.
bool commandKey(const KeyInput& key)
{
    return key.control || key.alt || key.otherModifier;
}

} // namespace

EditorInput::EditorInput(EditorCore& core, ParameterAccess& parameters, InputServices& services,
                         PresetServices& presetServices)
    : core_(core), services_(services), history_(parameters, core.slots), dials_(history_),
      panel_(std::make_unique<PresetPanel>(core, history_, presetServices, static_cast<PresetPanelHost&>(*this)))
{
    view_.history = &history_;
    core_.showInput(view_);
}

EditorInput::~EditorInput()
{
    core_.hideInput();
}

float EditorInput::designX(std::int32_t x) const
{
    return static_cast<float>(static_cast<double>(x) * editor::designWidth / core_.sizeState().width);
}

float EditorInput::designY(std::int32_t y) const
{
    return static_cast<float>(static_cast<double>(y) * editor::designHeight / core_.sizeState().height);
}

void EditorInput::publish()
{
    const DialDrag& drag = dials_.drag();
    if (drag.active() && view_.dragParam != drag.param())
        view_.dragStartTime = core_.clockNow();
    view_.dragParam = drag.active() ? drag.param() : -1;
    view_.dragStartValue = drag.startValue();
    view_.numericMode = entry_.open();
    view_.numericText = entry_.text();
    view_.numericSelected = entry_.selected();
    view_.heldKeys = held_.bits();
    core_.invalidate();
}

void EditorInput::setStatus(std::string_view text)
{
    if (!text.empty())
        core_.setStatus(text);
}

void EditorInput::endDrag()
{
    dials_.drag().end();
    core_.endResize();
}

void EditorInput::passOn(const KeyInput& key, bool repeat)
{
    if (const auto target = forwarded_.press(key.code, repeat, services_.keyTarget())) {
        if (services_.sendKey(*target, key.code, key.state, true))
            forwarded_.pressSent(key.code, key.state, *target);
    }
}

void EditorInput::releasePassedKeys()
{
    for (const KeyForwarding::Owed& owed : forwarded_.releaseAll())
        services_.sendKey(owed.window, owed.code, owed.state, false);
}

// Pointer ------------------------------------------------------------------------------------

void EditorInput::press(const PointerPosition& at, bool doubleClick)
{
    const float x = designX(at.x);
    const float y = designY(at.y);
    const int id = editor::hit(x, y, view_.advancedOpen);
    if ((panel_->saveOpen() || panel_->browserOpen()) && panel_->press(x, y, id == editor::saveCell, doubleClick)) {
        // The search field and the dialog's name take typed keys.
        services_.takeFocus();
        publish();
        return;
    }
    if (view_.menuFor >= 0) {
        pressOnMenu(x, y);
        publish();
        return;
    }
    if (!panel_->overPresetBrowser(x, y))
        view_.focus = editor::noControl;
    if (editor::inGrip(x, y) && core_.canResize()) {
        if (doubleClick) {
            endDrag();
            core_.resetSize();
        } else {
            core_.beginResize(at.rootX, at.rootY);
        }
        publish();
        return;
    }
    if (panel_->browserOpen() && id != editor::browseCell)
        panel_->closeBrowser();
    if (editor::isCell(id)) {
        action(id);
    } else if (editor::isDial(id)) {
        services_.takeFocus();
        dials_.press(id - editor::firstDial, at.y, doubleClick);
    }
    publish();
}

void EditorInput::move(const PointerPosition& at)
{
    if (core_.sizeState().resizing) {
        core_.dragResize(at.rootX, at.rootY);
        return;
    }
    const float x = designX(at.x);
    const float y = designY(at.y);
    const int id = editor::hit(x, y, view_.advancedOpen);
    if (panel_->saveOpen()) {
        panel_->hover(x, y);
        core_.hover(id == editor::saveCell ? editor::saveCell : editor::noControl);
        return;
    }
    if (view_.menuFor < 0) {
        if (panel_->browserOpen())
            panel_->hover(x, y);
        // The browser lies over the graph and the header's right cells: nothing under it hovers.
        core_.hover(panel_->overPresetBrowser(x, y) ? editor::noControl : id);
        if (dials_.drag().active()) {
            dials_.drag().move(at.y);
            publish();
        }
        return;
    }
    if (entry_.open())
        return;
    const int rows = menuRowCount(view_.menuFor, view_.hostMenu);
    const int row = menuRowAt({view_.menuX, view_.menuY}, rows, x, y);
    if (row >= 0 && row != view_.menuRow) {
        view_.menuRow = row;
        core_.invalidate();
    }
}

void EditorInput::release(const PointerPosition& at)
{
    if (core_.sizeState().resizing)
        core_.dragResize(at.rootX, at.rootY);
    endDrag();
    publish();
}

void EditorInput::leave()
{
    if (panel_->saveOpen())
        panel_->hover(-1.0f, -1.0f); // off every control: the Cancel highlight goes
    if (!core_.sizeState().resizing && !dials_.drag().active())
        core_.hover(editor::noControl);
}

void EditorInput::grabLost()
{
    endDrag();
    publish();
}

void EditorInput::contextClick(const PointerPosition& at)
{
    if (panel_->saveOpen())
        return;
    const float x = designX(at.x);
    const float y = designY(at.y);
    if (panel_->overPresetBrowser(x, y))
        return;
    const int id = editor::hit(x, y, view_.advancedOpen);
    if (editor::isDial(id))
        openMenu(id - editor::firstDial, x, y);
    else if (inGraphMenuArea(x, y, view_.advancedOpen))
        openMenu(abMenuOwner, x, y);
    else if (view_.menuFor >= 0)
        closeMenu();
    publish();
}

bool EditorInput::wheel(const PointerPosition& at, double delta)
{
    if (panel_->saveOpen() || view_.menuFor >= 0)
        return false;
    const float x = designX(at.x);
    const float y = designY(at.y);
    if (panel_->browserOpen() && panel_->wheel(x, y, delta <= 0.0)) {
        publish();
        return true;
    }
    const int id = editor::hit(x, y, view_.advancedOpen);
    if (!editor::isDial(id))
        return false;
    dials_.wheel(id - editor::firstDial, delta);
    publish();
    return true;
}

// Menus --------------------------------------------------------------------------------------

bool EditorInput::pressOnMenu(float x, float y)
{
    const int rows = menuRowCount(view_.menuFor, view_.hostMenu, entry_.open());
    const int row = menuRowAt({view_.menuX, view_.menuY}, rows, x, y);
    if (row < 0) {
        closeMenu();
        return false;
    }
    // The typed value entry's two rows (the text and its hint) take no clicks.
    if (!entry_.open())
        selectMenuRow(row);
    return true;
}

void EditorInput::openMenu(int owner, float x, float y)
{
    endDrag();
    entry_.close();
    core_.setStatus({});
    if (panel_->browserOpen())
        panel_->closeBrowser();
    view_.helpOpen = false;
    view_.menuFor = owner;
    view_.menuRow = 0;
    view_.hostMenu = isParameter(owner) && services_.hostOffersMenu();
    const MenuPoint corner = menuPosition(x, y, view_.hostMenu);
    view_.menuX = corner.x;
    view_.menuY = corner.y;
    services_.takeFocus();
}

void EditorInput::closeMenu()
{
    view_.menuFor = -1;
    view_.menuRow = -1;
    entry_.close();
}

void EditorInput::focusControl(int control)
{
    view_.focus = control;
}

void EditorInput::closeHelp()
{
    view_.helpOpen = false;
}

void EditorInput::closeMenuForPanel()
{
    view_.menuFor = -1;
    view_.numericMode = false;
}

void EditorInput::selectMenuRow(int row)
{
    const int owner = view_.menuFor;
    if (owner < 0)
        return;
    const MenuCommand command = menuCommand(owner, row, view_.hostMenu);
    if (command == MenuCommand::none)
        return;
    if (command == MenuCommand::hostMenu) {
        const MenuPixel corner =
            hostMenuPixel({view_.menuX, view_.menuY}, core_.sizeState().width, core_.sizeState().height);
        closeMenu();
        if (!services_.popupHostMenu(owner, corner.x, corner.y))
            setStatus(texts::hostMenuEmpty);
        return;
    }
    const MenuClosing closing = menuClosing(command);
    if (closing == MenuClosing::before)
        closeMenu();
    setStatus(performMenuCommand(command, owner, dials_, entry_));
    if (closing == MenuClosing::after)
        closeMenu();
}

// Header cells -------------------------------------------------------------------------------

void EditorInput::action(int cell)
{
    core_.pulseCell(cell);
    switch (cell) {
    case editor::saveCell:
        endDrag();
        closeMenu();
        view_.helpOpen = false;
        view_.focus = editor::saveCell;
        core_.setStatus({});
        panel_->save();
        if (panel_->saveOpen())
            services_.takeFocus();
        break;
    case editor::previousCell:
        panel_->previous();
        break;
    case editor::nextCell:
        panel_->next();
        break;
    case editor::browseCell:
        view_.helpOpen = false;
        panel_->browse();
        if (panel_->browserOpen()) {
            services_.takeFocus();
            view_.focus = editor::browseCell;
        }
        break;
    case editor::advancedCell:
        if (panel_->browserOpen())
            panel_->closeBrowser();
        view_.advancedOpen = !view_.advancedOpen;
        core_.revealAdvanced(view_.advancedOpen);
        break;
    case editor::helpCell:
        if (panel_->browserOpen())
            panel_->closeBrowser();
        view_.helpOpen = !view_.helpOpen;
        break;
    case editor::bypassCell:
        dials_.toggle(kBypass);
        break;
    default:
        break;
    }
}

// Keys ---------------------------------------------------------------------------------------

ModalState EditorInput::modalState() const
{
    ModalState state;
    state.saveOpen = panel_->saveOpen();
    state.cancelFocused = panel_->cancelFocused();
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
    const ModalKey modal = key.key == Key::escape ? ModalKey::escape : ModalKey::enter;
    const ModalAction action = modalDown(held_, modal, repeat, modalState());
    if (action == ModalAction::notConsumed)
        return false;
    runModal(action);
    return true;
}

bool EditorInput::numericKey(const KeyInput& key, char32_t character)
{
    if (isFocusCycleKey(key)) {
        moveFocus(key.shift);
        return true;
    }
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
        if (!panel_->find())
            return false;
        services_.takeFocus();
        return true;
    case Shortcut::exportPreset:
        return panel_->browserOpen() && !repeat && panel_->exportHighlighted();
    case Shortcut::importPreset:
        return panel_->browserOpen() && !repeat && panel_->importFile();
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
    if (focus < 0 || view_.menuFor >= 0)
        return false;
    const bool hasMenu = focus == editor::graphControl || editor::isDial(focus);
    const bool menuKey = isContextMenuKey(key);
    if (menuKey || key.key == Key::enter) {
        if (key.key == Key::enter && repeat)
            return true;
        if (hasMenu) {
            const glass::RectF box = editor::focusBounds(focus, view_.advancedOpen);
            const MenuPoint point = keyboardMenuPoint(box.x, box.y, box.width, box.height);
            openMenu(focus == editor::graphControl ? abMenuOwner : focus - editor::firstDial, point.x, point.y);
            return true;
        }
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
    const auto handled = [&]() -> bool {
        const bool saveOpen = panel_->saveOpen();
        const bool browserOpen = panel_->browserOpen();
        if (shortcutOf(key) == Shortcut::selectAll && entry_.open() && !saveOpen && !browserOpen)
            return entry_.selectAll();
        if (key.key == Key::space) {
            // A plain Space is never ours: it starts and stops the host's playback.
            if (key.plain())
                return false;
            if (key.shift && !key.control && !key.alt && (saveOpen || browserOpen))
                return panel_->keyDown(key, character) || saveOpen;
        }
        const bool modal = key.key == Key::escape || key.key == Key::enter;
        if (modal && key.plain() && modalKey(key, repeat))
            return true;
        if (saveOpen) {
            if (modal)
                return true;
            if (shortcutOf(key) == Shortcut::paste) {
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
        if (view_.menuFor >= 0 && !key.control && !key.alt && (key.key == Key::up || key.key == Key::down)) {
            const int rows = menuRowCount(view_.menuFor, view_.hostMenu);
            view_.menuRow = stepMenuRow(view_.menuRow, key.key == Key::up ? -1 : +1, rows);
            return true;
        }
        if (shortcut(key, repeat))
            return true;
        if (browserOpen && !key.control && !key.alt && !key.otherModifier && !isFocusCycleKey(key) &&
            key.key != Key::escape && panel_->keyDown(key, character))
            return true;
        if (keyControls(key, repeat))
            return true;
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
    if (const auto owed = forwarded_.release(key.code)) {
        services_.sendKey(owed->window, key.code, key.state, false);
        return false;
    }
    switch (key.key) {
    case Key::escape:
    case Key::enter: {
        const bool swallowed = held_.release(key.key == Key::escape ? ModalKey::escape : ModalKey::enter);
        publish();
        return swallowed;
    }
    default:
        return false;
    }
}

// Focus and closing --------------------------------------------------------------------------

void EditorInput::focusIn()
{
    windowFocused_ = true;
}

void EditorInput::focusOut()
{
    windowFocused_ = false;
    held_.clear();
    panel_->focusLost();
    view_.focus = editor::noControl;
    closeMenu();
    endDrag();
    releasePassedKeys();
    publish();
}

void EditorInput::focusMovedWithinHost()
{
    windowFocused_ = false;
    held_.clear();
    releasePassedKeys();
    publish();
}

void EditorInput::close()
{
    held_.clear();
    releasePassedKeys();
    closeMenu();
    endDrag();
    panel_->close();
    publish();
}

void EditorInput::beforePaint()
{
    panel_->check();
}

} // namespace olventra::vst3
