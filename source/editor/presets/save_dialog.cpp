/*
 * Holds the name being typed for a new preset and turns key, paste and mouse input into changes of
 * that name or into an action for the caller. Nothing here stores a preset: press() only reports
 * save or cancel, and the caller carries it out. Both ways of closing go through cancelName(), so
 * name, focus and hover are reset together.
 */
#include "editor/presets/save_dialog.h"

#include "editor/presets/preset_panel_geometry.h"
#include "presets/bank_store.h"
#include "presets/name_editing.h"
#include "presets/preset_status.h"
#include "presets/row.h"

#include <algorithm>

namespace olventra::vst3 {

namespace geometry = save_dialog_geometry;

void SaveDialog::open()
{
    saveName.clear();
    cancelFocused = false;
    cancelHovered = false;
    saveOpen = true;
}

void SaveDialog::cancelName()
{
    saveOpen = false;
    cancelFocused = false;
    cancelHovered = false;
    saveName.clear();
}

void SaveDialog::saved()
{
    cancelName();
}

void SaveDialog::typeCharacter(char32_t character)
{
    if (character == presets::backspaceKey)
        presets::removeLastCharacter(saveName);
    else if (character >= 0x21)
        presets::appendCharacter(saveName, character,
                                 presets::maxNameLength); // a character that does not fit is dropped
    else
        return;
    // Typing or deleting takes the focus off Cancel, so a following Enter saves instead of
    // cancelling.
    cancelFocused = false;
}

void SaveDialog::typeSpace()
{
    presets::appendCharacter(saveName, U' ', presets::maxNameLength);
}

bool SaveDialog::overCancel(float x, float y) const
{
    // The right and bottom edges are exclusive: y = 126 is on the button, y = 178 is not.
    return x >= geometry::cancelLeft && x < geometry::right && y >= geometry::cancelTop && y < geometry::bottom;
}

SaveDialogAction SaveDialog::press(float x, float y, bool onSaveControl)
{
    if (overCancel(x, y))
        return SaveDialogAction::cancel;
    const bool inPanel = x >= geometry::left && x < geometry::right && y >= geometry::top && y < geometry::bottom;
    if (inPanel) {
        cancelFocused = false;
        return SaveDialogAction::none;
    }
    // The header lies above the panel, so Save counts only for a press above the top edge. Other
    // presses outside the panel cancel.
    if (y < geometry::top && onSaveControl)
        return SaveDialogAction::save;
    return SaveDialogAction::cancel;
}

PasteOutcome SaveDialog::pasteName(std::optional<std::u16string_view> clipboardText)
{
    // Lengths are in UTF-16 units, and the room left is the limit minus the name so far. If the
    // limit were 20 with 5 units typed, 16 more would be refused. The subtraction relies on the
    // name never exceeding the limit.
    if (!clipboardText || clipboardText->size() > presets::maxNameLength ||
        clipboardText->size() > presets::maxNameLength - saveName.size())
        return {false, presets::status::pasteTooLong};
    std::u16string candidate = saveName + std::u16string(*clipboardText);
    // A name of spaces alone, or an empty one, skips the validity test, as it may be the start of
    // a longer name.
    const bool onlySpaces = std::all_of(candidate.begin(), candidate.end(), [](char16_t c) { return c == u' '; });
    if (!onlySpaces) {
        const std::u16string_view trimmed = presets::trimSpaces(candidate);
        if (trimmed.size() > presets::maxNameLength || !presets::validName(trimmed))
            return {false, presets::status::pasteInvalid};
    }
    // The name changes only after every test has passed, so a refused paste leaves it as it was.
    saveName.swap(candidate);
    return {true, {}};
}

} // namespace olventra::vst3
