#pragma once

#include "editor/input/key_table.h"
#include "editor/presets/preset_view.h"
#include "editor/state/edit_history.h"
#include "platform/file_chooser.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace olventra::vst3 {

class EditorCore;
}

namespace olventra::presets {
struct FileActionOutcome;
}

namespace olventra::vst3 {

// What the preset panel changes in the rest of the editor: the keyboard focus, and the help and
// menus its own panels replace. The editor's input implements it.
class PresetPanelHost
{
public:
    virtual ~PresetPanelHost() = default;
    // `control` takes the keyboard focus (editor::noControl for none).
    virtual void focusControl(int control) = 0;
    virtual void closeHelp() = 0;
    // The context menu and the typed value entry close: the save dialog takes their place.
    virtual void closeMenuForPanel() = 0;
};

// What the preset panel needs from the window layer: the clipboard and the file chooser, both
// answered later from the window layer's event handling, run loop and timer, never while the
// caller waits. It must outlive the panel.
class PresetServices
{
public:
    using ClipboardText = std::function<void(std::optional<std::u16string>)>;

    virtual ~PresetServices() = default;
    // Asks for the clipboard's text without waiting. `done` gets it exactly once, or nullopt
    // after a timeout or when the clipboard holds no text (at once when there is no window to
    // ask through); never after the window closed or a later request took its place.
    virtual void requestClipboardText(ClipboardText done) = 0;
    // The chooser for import and export files.
    virtual platform::FileChooser& fileChooser() = 0;
};

// The preset half of the editor: the factory list and the per-user bank, the header's preset
// controls, the browser and the save dialog, paste, import and export. It owns the PresetView the
// frame painter reads and reports through the core's status line. Coordinates are design units.
// The editor's input routing calls it; it never touches the window system. Every call that changes something
// asks for a repaint.
class PresetPanel
{
public:
    // Loads the per-user bank.
    PresetPanel(EditorCore& core, EditHistory& history, PresetServices& services, PresetPanelHost& host);
    ~PresetPanel(); // a chooser still open is killed, its answer dropped
    PresetPanel(const PresetPanel&) = delete;
    PresetPanel& operator=(const PresetPanel&) = delete;

    // The header's preset cells.
    void browse(); // Browse toggles the browser
    void save();   // Save opens the save dialog
    void previous();
    void next();
    // Applies preset `id` as one history record, one gesture per changed parameter.
    void applyPreset(int id);

    bool browserOpen() const;
    bool saveOpen() const;
    bool searchFocused() const;
    bool cancelFocused() const;
    int presetIndex() const;
    const PresetView& view() const { return view_; }

    // A value was changed by the editor's own edits: the settings no longer hold the preset.
    void forgetPreset();

    // Escape and Enter, as decided by the modal key rules.
    void closeBrowser();
    void cancelSave();
    // Enter in the dialog: save, or cancel when Cancel has the focus. A save that finds the bank
    // held by another writer ends on a later tick; closing the dialog first drops it.
    void confirmSave();
    void leaveSearch();

    // A press of button 1. True when the panel took it (on the browser or the dialog, or on the
    // header's Save control while the dialog is open). A press elsewhere closes the save dialog
    // and returns false, so the editor goes on with it. The second press of a double-click does
    // not start another import or export.
    bool press(float x, float y, bool onSaveControl, bool doubleClick = false);
    // Pointer motion, for the Cancel button's hover.
    void hover(float x, float y);
    // The point lies on the open browser's panel.
    bool overPresetBrowser(float x, float y) const;
    // A wheel event; true when it was over the open browser.
    bool wheel(float x, float y, bool down);

    // A key-down other than Escape and Enter while the browser or the save dialog is open:
    // typing (`character` is the text's code point, 0 for none), Backspace, the browser's moves,
    // Tab on the dialog, Shift+Space. Enter that the modal rules left alone (the browser with the
    // keyboard focus) applies the highlighted preset. The open dialog swallows every key. True
    // when taken.
    bool keyDown(const KeyInput& key, char32_t character);

    // Ctrl shortcuts: paste into the dialog's name, find (open the browser with the search
    // focused), export and import. True when they did something.
    bool paste();
    bool find();
    bool exportHighlighted();
    bool importFile();

    // A chooser is open, or a chosen import still waits for the bank: Ctrl+I and Ctrl+E wait too.
    bool fileActionBusy() const;
    // Every timer tick: retries a save or an import that found the bank held by another writer,
    // for BankStore::lockPatience at most.
    void tick();

    // Every repaint: a value moved by the host or another editor turns the header to "EDITED".
    void check();
    // The window lost the keyboard focus: the dialog closes without saving, the search field lets
    // go. A chooser stays open: its own window is what takes the focus.
    void focusLost();
    // The editor is closing: as focusLost, and a chooser is cancelled (killed, its answer dropped).
    void close();

private:
    void publish();
    void setStatus(std::string_view text);
    void bankChanged();
    void saveBank();
    void retrySave();
    void advanceFileAction();
    void focusSearch();
    bool dialogKey(const KeyInput& key, char32_t character);
    bool browserKey(const KeyInput& key, char32_t character);
    bool startFileAction(std::optional<std::string_view> started);
    void fileActionFinished(const presets::FileActionOutcome& outcome);
    // The clipboard's answer to paste(); dropped when the dialog closed meanwhile.
    void pasteArrived(std::optional<std::u16string> text);

    struct State;
    std::unique_ptr<State> state_;
    EditorCore& core_;
    EditHistory& history_;
    PresetServices& services_;
    PresetPanelHost& host_;
    PresetView view_;
};

} // namespace olventra::vst3
