#pragma once

#include <bitset>
#include <cstdint>
#include <memory>

#include <xcb/xcb.h>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace olventra::platform {

// Turns X key events into keysyms and typed text with the server's keyboard map (xkbcommon-x11),
// and tells auto-repeats from presses: the connection asks for detectable auto-repeat, so a held
// key sends presses without releases, and a press of a key that is already down is a repeat.
// A keyboard map changed while the window is open (another layout set up, keys remapped) is
// read again when the server announces it.
class X11Keyboard
{
public:
    // Null when the server lacks the XKB extension or its keyboard cannot be read.
    static std::unique_ptr<X11Keyboard> open(xcb_connection_t* connection);
    ~X11Keyboard();
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    struct Key {
        std::uint32_t keysym = 0;
        char32_t text = 0; // the code point the key types, 0 for none
        bool repeat = false;
    };

    // `state` is the event's state field (modifiers, and the layout group in bits 13 and 14).
    Key press(std::uint8_t keycode, std::uint16_t state);
    Key release(std::uint8_t keycode, std::uint16_t state);
    // Focus went elsewhere: releases will not arrive for keys held now.
    void forgetHeld() { down_.reset(); }

    // Offers an event: true when it was the server's notice of a new keyboard map (then read).
    bool handleEvent(const xcb_generic_event_t* event);

    // Whether the server agreed to detectable auto-repeat.
    bool detectableRepeat() const { return detectable_; }

private:
    X11Keyboard() = default;
    bool readMap();
    Key translate(std::uint8_t keycode, std::uint16_t state);

    xcb_connection_t* connection_ = nullptr;
    std::int32_t device_ = -1;
    std::uint8_t firstEvent_ = 0;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    bool detectable_ = false;
    std::bitset<256> down_;
};

} // namespace olventra::platform
