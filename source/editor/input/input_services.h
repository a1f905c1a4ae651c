#pragma once

#include <cstdint>

namespace olventra::vst3 {

// What the editor's input needs from the window system and the host, beyond the parameters:
// the X view implements it over its window and the host's component handler; tests record it.
class InputServices
{
public:
    virtual ~InputServices() = default;

    // The host's top-level window that keys the editor does not use are passed on to; 0 when
    // there is none.
    virtual std::uint32_t keyTarget() = 0;
    // Sends the key with X key code `code` and event state `state` down (press) or up to
    // `window`; false when it could not be sent.
    virtual bool sendKey(std::uint32_t window, std::uint8_t code, std::uint16_t state, bool press) = 0;

    // Whether the host can show its own menu for parameters (IComponentHandler3).
    virtual bool hostOffersMenu() = 0;
    // Shows the host's menu for `param` with its corner at window pixel (x, y). False when the
    // host has no menu or an empty one for it.
    virtual bool popupHostMenu(int param, int x, int y) = 0;

    // Takes the keyboard focus into the editor's window.
    virtual void takeFocus() = 0;
};

} // namespace olventra::vst3
