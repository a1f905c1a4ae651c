// EditorInput's pointer and menu routing: presses, motion, the wheel, context menus and the
// header cells' actions.
#include "editor/input/editor_input.h"

#include "editor/editor_core.h"
#include "editor/input/context_menu_actions.h"
#include "editor/input/context_menu_model.h"
#include "editor/layout/layout.h"
#include "editor/user_texts.h"

namespace olventra::vst3 {
namespace {

bool isParameter(int owner)
{
    return owner >= 0 && owner < parameterCount;
}

} // namespace

// Pointer ------------------------------------------------------------------------------------

void EditorInput::press(const PointerPosition& at, bool doubleClick)
{
    const float x = designX(at.x);
    const float y = designY(at.y);
    const int id = editor::hit(x, y, view_.advancedOpen);
    // The panel has first claim on a press while its dialog or browser is open. If it declines,
    // the press goes on to the menu, the grip and the controls below.
    if ((panel_->saveOpen() || panel_->browserOpen()) && panel_->press(x, y, id == editor::saveCell, doubleClick)) {
        // The search field and the dialog's name take typed keys.
        services_.takeFocus();
        publish();
        return;
    }
    // An open menu takes the press wherever it lands: outside the rows it only closes the menu,
    // and the control underneath does not react.
    if (view_.menuFor >= 0) {
        pressOnMenu(x, y);
        publish();
        return;
    }
    if (!panel_->overPresetBrowser(x, y))
        view_.focus = editor::noControl;
    if (editor::inGrip(x, y) && core_.canResize()) {
        if (doubleClick) {
            // Any gesture still open is ended before the size is reset, so no later motion can
            // resize from the old starting point.
            endDrag();
            core_.resetSize();
        } else {
            // Root coordinates are used because their origin stays put while the window itself
            // changes.
            core_.beginResize(at.rootX, at.rootY);
        }
        publish();
        return;
    }
    // The Browse cell is left out so that its own action finds the browser still open.
    if (panel_->browserOpen() && id != editor::browseCell)
        panel_->closeBrowser();
    if (editor::isCell(id)) {
        action(id);
    } else if (editor::isDial(id)) {
        services_.takeFocus();
        // The dial gets the raw window pixel, the same unit move() passes later; a design
        // coordinate here would skew the travel of the drag.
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
        // Behind the dialog only the Save cell may highlight; every other hit is turned into no
        // control.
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
    // A pointer off the rows keeps the last highlight, and a repaint is requested only when the
    // row changes.
    if (row >= 0 && row != view_.menuRow) {
        view_.menuRow = row;
        core_.invalidate();
    }
}

void EditorInput::release(const PointerPosition& at)
{
    // Applies the release position first, so the final size matches where the button came up even
    // if no motion event reported that point.
    if (core_.sizeState().resizing)
        core_.dragResize(at.rootX, at.rootY);
    endDrag();
    publish();
}

void EditorInput::leave()
{
    if (panel_->saveOpen())
        panel_->hover(-1.0f, -1.0f); // off every control: the Cancel highlight goes
    // During a drag or resize the pointer may leave the window, and the hovered control stays as
    // it was until the gesture ends.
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
    // Returning false tells the caller that the editor did not use the event; nothing scrolls or
    // turns behind a dialog or menu.
    if (panel_->saveOpen() || view_.menuFor >= 0)
        return false;
    const float x = designX(at.x);
    const float y = designY(at.y);
    // The panel gets only a direction, not the distance: -120 passes true, +120 passes false, and
    // 0 counts with the negative side.
    if (panel_->browserOpen() && panel_->wheel(x, y, delta <= 0.0)) {
        publish();
        return true;
    }
    const int id = editor::hit(x, y, view_.advancedOpen);
    if (!editor::isDial(id))
        return false;
    dials_.wheel(id - editor::firstDial, delta);
    publish();
    // A wheel event over a dial counts as taken even when it leaves the value unchanged.
    return true;
}

// Menus --------------------------------------------------------------------------------------

bool EditorInput::pressOnMenu(float x, float y)
{
    // The entry's state is passed because the open entry replaces the menu's rows, and the hit
    // test must use the count being shown.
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
    // The drag's gesture is closed before the menu opens, so a menu command cannot edit in the
    // middle of it.
    endDrag();
    entry_.close();
    core_.setStatus({});
    if (panel_->browserOpen())
        panel_->closeBrowser();
    view_.helpOpen = false;
    view_.menuFor = owner;
    view_.menuRow = 0;
    // The host is asked only for parameter menus. The answer is stored because placement, row
    // counts and menuCommand all have to agree on whether the host's row is there.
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

void EditorInput::selectMenuRow(int row)
{
    // Copied first because closeMenu sets menuFor to -1 while the command below still needs its
    // owner.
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
    // closeMenu also closes entry_, so for a command that opens the typed value it must not run
    // after performMenuCommand. A command with neither closing mode leaves the menu open.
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
        // save() need not open the dialog, so the keyboard focus is taken only when it did.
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
        // Goes through the dial input, so bypass is recorded in the history as one step like a
        // dial's toggle.
        dials_.toggle(kBypass);
        break;
    default:
        break;
    }
}

} // namespace olventra::vst3
