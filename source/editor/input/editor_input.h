#pragma once

#include "editor/input/dial_input.h"
#include "editor/input/input_services.h"
#include "editor/input/input_view.h"
#include "editor/input/key_forwarding.h"
#include "editor/input/key_modal.h"
#include "editor/input/key_table.h"
#include "editor/input/numeric_entry.h"
#include "editor/input/window_events.h"
#include "editor/presets/preset_panel.h"
#include "editor/state/edit_history.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace olventra::vst3 {

class EditorCore;

// Everything the user does to the editor, without any window: the pointer, the wheel, the keys
// and the keyboard focus become dial gestures, menu rows, typed values, header actions and
// history steps. It owns the edit history, the dial input, the typed value entry, the held
// modal keys, the keys passed on to the host and the preset panel, and the InputView (menu,
// focus, overlays, drag) that painting reads. The window's events reach it through the
// WindowEventRouter; tests feed it synthetic ones.
class EditorInput final : private PresetPanelHost
{
public:
    EditorInput(EditorCore& core, ParameterAccess& parameters, InputServices& services, PresetServices& presetServices);
    ~EditorInput();
    EditorInput(const EditorInput&) = delete;
    EditorInput& operator=(const EditorInput&) = delete;

    // Button 1. `doubleClick` comes from the window layer's one double-click rule.
    void press(const PointerPosition& at, bool doubleClick);
    void move(const PointerPosition& at);
    void release(const PointerPosition& at);
    // The pointer left the window.
    void leave();
    // The implicit grab of a held button was taken away: a drag ends as on release.
    void grabLost();
    // Button 3: the context menu of the dial or the graph under the pointer.
    void contextClick(const PointerPosition& at);
    // One wheel event, 120 per notch, positive away from the user. False when nothing took it.
    bool wheel(const PointerPosition& at, double delta);

    // A key-down: the key, the code point it types (0 for none) and whether it is an
    // auto-repeat. True when the editor took it; false leaves it to the host: a key from the
    // window (with a native id) is then passed on to the host's top-level window.
    bool keyDown(const KeyInput& key, char32_t character, bool repeat);
    // True when the key-up belonged to a key-down the editor consumed. The release of a key
    // passed on goes after it.
    bool keyUp(const KeyInput& key);

    // Keyboard focus of the editor's window.
    void focusIn();
    // The focus went to another top-level window: what the user was doing ends (menus, drags,
    // the save dialog) and the keys passed on are released.
    void focusOut();
    // The focus went elsewhere inside the host's own top-level window, as a window manager does
    // on every click: menus, drags and dialogs stay; the keys passed on are released.
    void focusMovedWithinHost();
    bool windowFocused() const { return windowFocused_; }

    // The editor is going away: a drag ends and is recorded, keys passed on are released, menus
    // close.
    void close();

    // Before every paint (the preset panel notices values changed behind its back).
    void beforePaint();

    EditHistory& history() { return history_; }
    const NumericEntry& entry() const { return entry_; }
    PresetPanel& presets() { return *panel_; }
    const InputView& view() const { return view_; }
    // `control` takes the keyboard focus (editor::noControl for none).
    void focusControl(int control) override;
    // Shows or hides the advanced row at once, without the header cell's feedback.
    void setAdvancedOpen(bool open) { view_.advancedOpen = open; }
    // Some key passed on to the host is still down.
    bool keysHeldForHost() const { return forwarded_.anyOutstanding(); }

private:
    float designX(std::int32_t x) const;
    float designY(std::int32_t y) const;

    bool pressOnMenu(float x, float y);
    void openMenu(int owner, float x, float y);
    void closeMenu();
    void selectMenuRow(int row);
    void action(int cell);
    void endDrag();
    void moveFocus(bool backwards);
    void setStatus(std::string_view text);
    void passOn(const KeyInput& key, bool repeat);
    void releasePassedKeys();

    bool modalKey(const KeyInput& key, bool repeat);
    void runModal(ModalAction action);
    bool numericKey(const KeyInput& key, char32_t character);
    bool keyControls(const KeyInput& key, bool repeat);
    bool shortcut(const KeyInput& key, bool repeat);
    ModalState modalState() const;

    // Copies what painting reads from the parts that own it.
    void publish();

    // What the preset panel asks of the rest of the editor.
    void closeHelp() override;
    void closeMenuForPanel() override;

    EditorCore& core_;
    InputServices& services_;
    InputView view_;
    EditHistory history_;
    DialInput dials_;
    NumericEntry entry_;
    HeldKeys held_;
    KeyForwarding forwarded_;
    std::unique_ptr<PresetPanel> panel_;
    bool windowFocused_ = false;
};

} // namespace olventra::vst3
