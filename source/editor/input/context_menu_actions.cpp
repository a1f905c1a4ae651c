#include "editor/input/context_menu_actions.h"

namespace olventra::vst3 {

std::string_view performMenuCommand(MenuCommand command, int owner, DialInput& dials, NumericEntry& entry)
{
    EditHistory& history = dials.history();
    switch (command) {
    case MenuCommand::editValue:
        if (owner >= 0 && owner < parameterCount) {
            entry.start(owner, history.parameters().getParamNormalized(owner));
        }
        return {};
    case MenuCommand::toggle:
        dials.toggle(owner);
        return {};
    case MenuCommand::resetToDefault:
        dials.resetToDefault(owner);
        return {};
    case MenuCommand::undo:
        return history.restoreEdit(false);
    case MenuCommand::redo:
        return history.restoreEdit(true);
    case MenuCommand::storeA:
        return history.storeSlot(0);
    case MenuCommand::storeB:
        return history.storeSlot(1);
    case MenuCommand::recallA:
        return history.recallSlot(0);
    case MenuCommand::recallB:
        return history.recallSlot(1);
    case MenuCommand::hostMenu:
    case MenuCommand::none:
        break;
    }
    return {};
}

bool applyNumericEntry(NumericEntry& entry, EditHistory& history)
{
    const auto value = entry.value();
    if (!value) {
        return false;
    }
    history.changeOnce(entry.param(), *value);
    entry.close();
    return true;
}

} // namespace olventra::vst3
