#pragma once

#include <string_view>

namespace olventra::vst3 {

// The editor's own small menu, drawn inside the panel: a parameter's menu (owner 0..11) or the
// graph's A/B compare menu (owner 12). Positions are design units.
inline constexpr int abMenuOwner = 12;
inline constexpr float menuWidth = 238.0f;
inline constexpr float menuRowHeight = 31.0f;

// What a row does; the editor executes it.
enum class MenuCommand {
    none,
    editValue,      // open the typed value entry; the menu stays open
    toggle,         // External Key and Style: flip, then close
    resetToDefault, // one edit to the default, then close
    undo,           // close, then undo
    redo,           // close, then redo
    hostMenu,       // close, then the host's own menu for the parameter at hostMenuPixel
    storeA,         // the A/B rows close the menu first
    storeB,
    recallA,
    recallB,
};

// When the menu closes relative to the command.
enum class MenuClosing { before, after, staysOpen };

struct MenuPoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct MenuPixel {
    int x = 0;
    int y = 0;
};

// What greys rows out: empty history lists and empty A/B slots.
struct MenuAvailability {
    bool canUndo = false;
    bool canRedo = false;
    bool slotA = false;
    bool slotB = false;
};

bool isMenuOwner(int owner);

// The host row exists only on parameter menus, and only when the host offers its own menu.
bool hasHostRow(int owner, bool hostOffersMenu);

// Rows of the open menu: 4, 5 with the host row, 2 while it is the typed value entry.
int menuRowCount(int owner, bool hostMenu, bool numericMode = false);

// Where a menu opened at (x, y) goes so that the whole box stays on the panel.
MenuPoint menuPosition(float x, float y, bool hostMenu);

// Where a menu opened from the keyboard goes for a focus rectangle.
MenuPoint keyboardMenuPoint(float x, float y, float width, float height);

// A right click on the graph (not on a dial) opens the A/B menu; the graph area ends higher
// while the advanced dial row is open.
bool inGraphMenuArea(float x, float y, bool advancedOpen);

MenuCommand menuCommand(int owner, int row, bool hostMenu);
MenuClosing menuClosing(MenuCommand command);
std::string_view menuRowText(int owner, int row, bool hostMenu);
bool menuRowEnabled(int owner, int row, const MenuAvailability& availability);

// The row under the point, or -1 outside the box.
int menuRowAt(MenuPoint menu, int rowCount, float x, float y);

// Up (-1) and Down (+1) wrap over the rows.
int stepMenuRow(int row, int delta, int rowCount);

// The menu's corner in window pixels, truncated toward zero, for the host's pop-up.
MenuPixel hostMenuPixel(MenuPoint menu, int windowWidth, int windowHeight);

// The host's pop-up runs only when it gave a menu with at least one item; otherwise the editor
// shows "This host supplied no actions for the control.".
bool hostMenuRuns(bool hostHasInterface, bool menuReturned, int itemCount);

} // namespace olventra::vst3
