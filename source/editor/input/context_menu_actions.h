#pragma once

#include "editor/input/context_menu_model.h"
#include "editor/input/dial_input.h"
#include "editor/input/numeric_entry.h"

#include <string_view>

namespace olventra::vst3 {

// Runs what a menu row does to the values. Opening and closing the menu (see menuClosing) and
// the host's own pop-up stay with the editor. Returns the status message to show, or an empty
// text to leave the status line alone. Undo and redo rows act even when their list is empty.
std::string_view performMenuCommand(MenuCommand command, int owner, DialInput& dials, NumericEntry& entry);

// Enter in the typed value entry: applies the value as one whole edit and closes the entry, or,
// when the text is refused, changes nothing and keeps the entry open for correction (the editor
// then shows "Value outside the allowed range."). True when applied.
bool applyNumericEntry(NumericEntry& entry, EditHistory& history);

} // namespace olventra::vst3
