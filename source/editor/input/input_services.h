#pragma once

#include "editor/input/key_table.h"

namespace olventra::vst3 {

// What the editor's input needs from the window system and the host, beyond the parameters:
// each platform's view implements it over its window and the host's component handler; tests
// record it.
class InputServices
{
public:
    virtual ~InputServices() = default;

    // Passes a key the editor does not use on to the host's top-level window, as it came: its
    // press, or its release (which goes where the press went). False when there is no such
    // window or the key could not be sent.
    virtual bool passKeyToHost(const NativeKey& key, bool press) = 0;

    // Whether the host can show its own menu for parameters (IComponentHandler3).
    virtual bool hostOffersMenu() = 0;
    // Shows the host's menu for `param` with its corner at window pixel (x, y). False when the
    // host has no menu or an empty one for it.
    virtual bool popupHostMenu(int param, int x, int y) = 0;

    // Takes the keyboard focus into the editor's window.
    virtual void takeFocus() = 0;
};

} // namespace olventra::vst3
