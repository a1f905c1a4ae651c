#include "editor/input/window_event_router.h"

#include "editor/input/editor_input.h"
#include "editor/input/key_table.h"

namespace olventra::vst3 {

void WindowEventRouter::pointerPressed(const PointerEvent& event)
{
    switch (event.button) {
    case PointerButton::primary:
        input_.press(event.at, doubleClick_.press(event.timeMs, event.at.x, event.at.y));
        break;
    case PointerButton::secondary:
        doubleClick_.forget();
        input_.contextClick(event.at);
        break;
    case PointerButton::other:
        break;
    }
}

void WindowEventRouter::pointerReleased(const PointerEvent& event)
{
    if (event.button == PointerButton::primary)
        input_.release(event.at);
}

void WindowEventRouter::pointerMoved(const PointerPosition& at)
{
    input_.move(at);
}

void WindowEventRouter::pointerLeft()
{
    input_.leave();
}

void WindowEventRouter::grabLost()
{
    input_.grabLost();
}

bool WindowEventRouter::wheel(const WheelEvent& event)
{
    return input_.wheel(event.at, event.delta);
}

bool WindowEventRouter::keyPressed(const KeyEvent& event)
{
    return input_.keyDown(event.key, event.text, event.repeat);
}

bool WindowEventRouter::keyReleased(const KeyEvent& event)
{
    return input_.keyUp(event.key);
}

namespace {

// A forwarded character as a code point; a lone surrogate types nothing.
char32_t hostCharacter(char16_t character)
{
    return character >= 0xd800 && character <= 0xdfff ? 0 : static_cast<char32_t>(character);
}

} // namespace

bool WindowEventRouter::hostKeyDown(char16_t character, std::int16_t keyCode, std::int16_t modifiers)
{
    const KeyInput input = keyFromHost(character, keyCode, modifiers);
    if ((input.key == Key::space && input.plain()) || input_.windowFocused())
        return false;
    return keyPressed({input, hostCharacter(character), false});
}

bool WindowEventRouter::hostKeyUp(char16_t character, std::int16_t keyCode, std::int16_t modifiers)
{
    const KeyInput input = keyFromHost(character, keyCode, modifiers);
    if (input.key == Key::space || input_.windowFocused())
        return false;
    return keyReleased({input, 0, false});
}

void WindowEventRouter::focusChanged(FocusChange change)
{
    switch (change) {
    case FocusChange::gained:
        input_.focusIn();
        break;
    case FocusChange::movedWithinHost:
        input_.focusMovedWithinHost();
        break;
    case FocusChange::lost:
        input_.focusOut();
        break;
    }
}

} // namespace olventra::vst3
