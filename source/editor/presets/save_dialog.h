#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace olventra::vst3 {

enum class SaveDialogAction { none, save, cancel };

// What a paste did: accepted (the status line is cleared) or refused with a status sentence.
struct PasteOutcome {
    bool accepted = false;
    std::string_view status{};
};

// The save dialog's state and behaviour apart from painting and input routing. Saving itself is
// BankStore::saveBank with `saveName`.
struct SaveDialog {
    bool saveOpen = false;
    std::u16string saveName;
    bool cancelFocused = false;
    bool cancelHovered = false;

    // Save opens an empty dialog. The caller also ends drags, closes menus, the browser and help.
    void open();

    // Closes without saving (Cancel, Escape, Enter on Cancel, a press elsewhere, focus loss);
    // the caller clears the status text.
    void cancelName();

    // After a successful save.
    void saved();

    // One typed character (U+0021 and up) or backspace (8).
    void typeCharacter(char32_t character);

    // Shift+Space adds a space (a plain Space belongs to the host's transport).
    void typeSpace();

    void toggleCancelFocus() { cancelFocused = !cancelFocused; }

    // Enter: Cancel when it has the focus, otherwise save.
    SaveDialogAction enter() const { return cancelFocused ? SaveDialogAction::cancel : SaveDialogAction::save; }

    // A mouse press; `onSaveControl` when it lands on the header's Save control.
    SaveDialogAction press(float x, float y, bool onSaveControl);

    bool overCancel(float x, float y) const;

    // Pastes clipboard text (nullopt when the clipboard has none) after the name's text.
    PasteOutcome pasteName(std::optional<std::u16string_view> clipboardText);
};

} // namespace olventra::vst3
