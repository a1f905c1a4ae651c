#include "editor/input/context_menu_model.h"

#include "editor/user_texts.h"
#include "params/settings.h"

#include <algorithm>
#include <cmath>

namespace olventra::vst3 {
namespace {

constexpr float designWidth = 1120.0f;
constexpr float designHeight = 680.0f;
constexpr float workingWidth = 1041.8334f;
constexpr float headerHeight = 60.0f;
// Limits of the box's corner that keep the whole box on the panel, above y = 678.
constexpr float rightmostMenuX = 880.0f;
constexpr float lowestMenuYWithHostRow = 523.0f;
constexpr float lowestMenuY = 554.0f;

bool isParameter(int owner)
{
    return owner >= 0 && owner < parameterCount;
}

} // namespace

bool isMenuOwner(int owner)
{
    return isParameter(owner) || owner == abMenuOwner;
}

bool hasHostRow(int owner, bool hostOffersMenu)
{
    return isParameter(owner) && hostOffersMenu;
}

int menuRowCount(int owner, bool hostMenu, bool numericMode)
{
    if (!isMenuOwner(owner)) {
        return 0;
    }
    if (numericMode) {
        return 2;
    }
    return hasHostRow(owner, hostMenu) ? 5 : 4;
}

MenuPoint menuPosition(float x, float y, bool hostMenu)
{
    // A point that is not a number opens the menu in the corner rather than nowhere.
    x = std::isnan(x) ? 0.0f : x;
    y = std::isnan(y) ? headerHeight : y;
    const float lowest = hostMenu ? lowestMenuYWithHostRow : lowestMenuY;
    return {std::clamp(x, 0.0f, rightmostMenuX), std::clamp(y, headerHeight, lowest)};
}

MenuPoint keyboardMenuPoint(float x, float y, float width, float height)
{
    return {x + 0.24f * width, y + 0.36f * height};
}

bool inGraphMenuArea(float x, float y, bool advancedOpen)
{
    const float bottom = advancedOpen ? 421.0f : 535.0f;
    return x >= 0.0f && x <= workingWidth && y >= headerHeight && y < bottom;
}

MenuCommand menuCommand(int owner, int row, bool hostMenu)
{
    if (owner == abMenuOwner) {
        switch (row) {
        case 0:
            return MenuCommand::storeA;
        case 1:
            return MenuCommand::storeB;
        case 2:
            return MenuCommand::recallA;
        case 3:
            return MenuCommand::recallB;
        default:
            return MenuCommand::none;
        }
    }
    if (!isParameter(owner)) {
        return MenuCommand::none;
    }
    switch (row) {
    case 0:
        return (owner == kExternalKey || owner == kStyle) ? MenuCommand::toggle : MenuCommand::editValue;
    case 1:
        return MenuCommand::resetToDefault;
    case 2:
        return MenuCommand::undo;
    case 3:
        return MenuCommand::redo;
    case 4:
        return hostMenu ? MenuCommand::hostMenu : MenuCommand::none;
    default:
        return MenuCommand::none;
    }
}

MenuClosing menuClosing(MenuCommand command)
{
    switch (command) {
    case MenuCommand::editValue:
    case MenuCommand::none:
        return MenuClosing::staysOpen;
    case MenuCommand::toggle:
    case MenuCommand::resetToDefault:
        return MenuClosing::after;
    default:
        return MenuClosing::before;
    }
}

std::string_view menuRowText(int owner, int row, bool hostMenu)
{
    switch (menuCommand(owner, row, hostMenu)) {
    case MenuCommand::editValue:
        return texts::menuEditValue;
    case MenuCommand::toggle:
        return owner == kExternalKey ? texts::menuSwitchKeySource : texts::menuSwitchStyle;
    case MenuCommand::resetToDefault:
        return texts::menuResetToDefault;
    case MenuCommand::undo:
        return texts::menuUndo;
    case MenuCommand::redo:
        return texts::menuRedo;
    case MenuCommand::hostMenu:
        return texts::menuHostAutomation;
    case MenuCommand::storeA:
        return texts::menuStore[0];
    case MenuCommand::storeB:
        return texts::menuStore[1];
    case MenuCommand::recallA:
        return texts::menuRecall[0];
    case MenuCommand::recallB:
        return texts::menuRecall[1];
    case MenuCommand::none:
        break;
    }
    return {};
}

bool menuRowEnabled(int owner, int row, const MenuAvailability& availability)
{
    switch (menuCommand(owner, row, true)) {
    case MenuCommand::undo:
        return availability.canUndo;
    case MenuCommand::redo:
        return availability.canRedo;
    case MenuCommand::recallA:
        return availability.slotA;
    case MenuCommand::recallB:
        return availability.slotB;
    case MenuCommand::none:
        return false;
    default:
        return true;
    }
}

int menuRowAt(MenuPoint menu, int rowCount, float x, float y)
{
    if (x < menu.x || x > menu.x + menuWidth || y < menu.y) {
        return -1;
    }
    const int row = static_cast<int>(std::floor((y - menu.y) / menuRowHeight));
    return row < rowCount ? row : -1;
}

int stepMenuRow(int row, int delta, int rowCount)
{
    if (rowCount <= 0) {
        return 0;
    }
    const int moved = (row + delta) % rowCount;
    return moved < 0 ? moved + rowCount : moved;
}

MenuPixel hostMenuPixel(MenuPoint menu, int windowWidth, int windowHeight)
{
    return {static_cast<int>(static_cast<double>(windowWidth) * menu.x / designWidth),
            static_cast<int>(static_cast<double>(windowHeight) * menu.y / designHeight)};
}

bool hostMenuRuns(bool hostHasInterface, bool menuReturned, int itemCount)
{
    return hostHasInterface && menuReturned && itemCount > 0;
}

} // namespace olventra::vst3
