// The preset panel's browser: opening and closing it, the search, the wheel and its keys.
#include "editor/presets/preset_panel.h"

#include "editor/editor_core.h"
#include "editor/layout/layout.h"
#include "editor/paint/value_text.h"
#include "editor/presets/preset_panel_geometry.h"
#include "editor/presets/preset_panel_state.h"
#include "presets/factory_presets.h"
#include "presets/name_editing.h"
#include "presets/preset_status.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace olventra::vst3 {

// Works as a toggle, so a call while the browser is open closes it. Focus moves to the browse cell
// only when the toggle left the browser open.
void PresetPanel::browse()
{
    check(); // the browser opens on the preset the settings hold now
    State& s = *state_;
    host_.closeHelp();
    s.browser.toggle(s.preset.presetIndex(), s.names);
    if (s.browser.browserOpen)
        host_.focusControl(editor::browseCell);
    publish();
}

void PresetPanel::closeBrowser()
{
    state_->browser.close();
    host_.closeHelp();
    publish();
}

void PresetPanel::leaveSearch()
{
    State& s = *state_;
    s.browser.leaveSearch(s.preset.presetIndex(), s.names);
    publish();
}

// Does not publish by itself; find() does that once the focus and the status are set.
void PresetPanel::focusSearch()
{
    state_->browser.searchFocused = true;
    host_.focusControl(editor::browseCell);
    setStatus({});
}

bool PresetPanel::overPresetBrowser(float x, float y) const
{
    return state_->browser.overPresetBrowser(x, y);
}

bool PresetPanel::wheel(float x, float y, bool down)
{
    State& s = *state_;
    // The save dialog starts at the same left and top as the browser, so while it is open a
    // position alone could not tell the two apart. False reports the wheel as unused.
    if (s.dialog.saveOpen || !s.browser.overPresetBrowser(x, y))
        return false;
    s.browser.wheel(down);
    publish();
    return true;
}

// Returns true when the key is used up. Search typing is tried first; a key that types nothing
// falls through to the list keys, so the arrows still move the highlight during a search.
bool PresetPanel::browserKey(const KeyInput& key, char32_t character)
{
    State& s = *state_;
    if (key.control || key.alt)
        return false;
    if (s.browser.searchFocused) {
        char32_t typed = 0;
        if (key.key == Key::backspace || character == presets::backspaceKey)
            typed = presets::backspaceKey;
        else if (key.key == Key::space && key.shift && core_.inputView().focus == editor::browseCell)
            typed = U' ';
        else if (character >= 0x21 && character != 0x7F)
            typed = character;
        if (typed != 0) {
            s.browser.editPresetQuery(typed, s.names);
            setStatus({});
            publish();
            return true;
        }
    }
    if (core_.inputView().focus != editor::browseCell)
        return false;
    HighlightMove move{};
    switch (key.key) {
    case Key::enter:
        // With no row highlighted, Enter is still used up but applies nothing.
        if (s.browser.browserHighlight < 0)
            return true;
        applyPreset(s.browser.browserHighlight);
        return true;
    case Key::up:
        move = HighlightMove::up;
        break;
    case Key::down:
        move = HighlightMove::down;
        break;
    case Key::pageUp:
        move = HighlightMove::pageUp;
        break;
    case Key::pageDown:
        move = HighlightMove::pageDown;
        break;
    case Key::home:
        move = HighlightMove::home;
        break;
    case Key::end:
        move = HighlightMove::end;
        break;
    default:
        return false;
    }
    s.browser.moveHighlight(move);
    publish();
    return true;
}

bool PresetPanel::find()
{
    State& s = *state_;
    if (s.dialog.saveOpen)
        return false;
    // browse() toggles, so calling it on an open browser would close the very list the search
    // needs.
    if (!s.browser.browserOpen)
        browse();
    focusSearch();
    publish();
    return true;
}

} // namespace olventra::vst3
