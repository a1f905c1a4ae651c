#pragma once

#include "editor/input/double_click.h"
#include "editor/input/window_events.h"

#include <cstdint>

namespace olventra::vst3 {

class EditorInput;

// Routes the window's events to the editor's input, so each platform's view only translates:
// the primary button presses (with the one double-click rule), drags and releases, the secondary
// button opens the context menu and breaks a double-click, other buttons do nothing; keys, the
// wheel and the keyboard focus go on as they are.
class WindowEventRouter
{
public:
    explicit WindowEventRouter(EditorInput& input) : input_(input) {}

    void pointerPressed(const PointerEvent& event);
    void pointerReleased(const PointerEvent& event);
    void pointerMoved(const PointerPosition& at);
    void pointerLeft();
    // The implicit grab of a held button was taken away.
    void grabLost();
    // True when the editor took it.
    bool wheel(const WheelEvent& event);
    // True when the editor took the key; a key-down it did not take goes on to the host.
    bool keyPressed(const KeyEvent& event);
    bool keyReleased(const KeyEvent& event);
    // Keys the host hands the view itself (its UTF-16 character, the SDK's virtual key and
    // modifiers). While the editor's own window holds the focus its events bring the keys, so
    // these are left to the host, and so is Space, which the host keeps for its transport. True
    // when the editor took the key.
    bool hostKeyDown(char16_t character, std::int16_t keyCode, std::int16_t modifiers);
    bool hostKeyUp(char16_t character, std::int16_t keyCode, std::int16_t modifiers);
    void focusChanged(FocusChange change);

    // A new window opened: a press in the old one never pairs with the next.
    void windowOpened() { doubleClick_.forget(); }

private:
    EditorInput& input_;
    DoubleClick doubleClick_;
};

} // namespace olventra::vst3
