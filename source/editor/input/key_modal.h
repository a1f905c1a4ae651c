#pragma once

#include <cstdint>

namespace olventra::vst3 {

// Escape and Enter act on the open dialog, menu or overlay. A key-down that one of them
// consumed marks the key as held, so its auto-repeats and its key-up are swallowed too.
enum class ModalKey { escape = 1, enter = 2 };

class HeldKeys
{
public:
    bool held(ModalKey key) const { return (bits_ & bit(key)) != 0; }
    void hold(ModalKey key) { bits_ |= bit(key); }
    // Key-up: true when the key-down was consumed, so the key-up is swallowed as well.
    bool release(ModalKey key)
    {
        const bool was = held(key);
        bits_ &= ~bit(key);
        return was;
    }
    // Focus loss and closing forget every held key.
    void clear() { bits_ = 0; }
    std::uint32_t bits() const { return bits_; }

private:
    static std::uint32_t bit(ModalKey key) { return key == ModalKey::escape ? 1u : 2u; }
    std::uint32_t bits_ = 0;
};

// What the editor has open when Escape or Enter goes down.
struct ModalState {
    bool saveOpen = false;
    bool cancelFocused = false; // the save dialog's Cancel button has the keyboard focus
    bool menuOpen = false;
    bool numericMode = false;
    bool browserOpen = false;
    bool searchFocused = false;
    bool helpOpen = false;
    bool resizing = false;
    bool dialDragging = false;
    bool windowFocused = false; // our window has the keyboard focus
};

enum class ModalAction {
    notConsumed,   // the host gets the key
    consumed,      // swallowed, nothing else happens (a held key, an auto-repeat)
    cancelSave,    // close the save dialog without saving
    saveBank,      // save the preset named in the dialog
    closeMenu,     // close the menu (and a typed value entry) without applying
    applyNumeric,  // apply the typed value
    selectMenuRow, // perform the highlighted menu row
    clearSearch,   // empty the browser's search text and leave the search field
    closeOverlays, // close the browser and help, end a drag
};

// Decides a modal key-down and marks the key held when it is consumed.
ModalAction modalDown(HeldKeys& held, ModalKey key, bool repeat, const ModalState& state);

} // namespace olventra::vst3
