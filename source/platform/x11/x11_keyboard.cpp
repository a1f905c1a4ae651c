/*
 * Looks up X key codes in an xkbcommon copy of the server's keyboard map. open() sets up XKB,
 * reads the map and selects change notices; press() and release() translate key events, and
 * handleEvent() reads the map again after a notice. press() and release() share the set of held
 * keys, so they must be called in the order of the events for repeats to be told from presses.
 */
#include "platform/x11/x11_keyboard.h"

#include <xcb/xcb.h>
// xcb's XKB header names a member "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

namespace olventra::platform {

std::unique_ptr<X11Keyboard> X11Keyboard::open(xcb_connection_t* connection)
{
    std::uint8_t firstEvent = 0;
    if (connection == nullptr ||
        xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent, nullptr) != 1)
        return nullptr;
    // From here a failure can simply return: the destructor frees whatever has been created and
    // skips what is still null.
    std::unique_ptr<X11Keyboard> keyboard(new X11Keyboard);
    keyboard->connection_ = connection;
    keyboard->firstEvent_ = firstEvent;
    keyboard->device_ = xkb_x11_get_core_keyboard_device_id(connection);
    keyboard->context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (keyboard->device_ < 0 || keyboard->context_ == nullptr || !keyboard->readMap())
        return nullptr;

    const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    xcb_xkb_per_client_flags_reply_t* reply = xcb_xkb_per_client_flags_reply(
        connection, xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr);
    // The server must both know the flag and report it as set; no reply counts as a refusal.
    // X11Window then pairs releases with presses itself.
    keyboard->detectable_ = reply != nullptr && (reply->supported & flag) != 0 && (reply->value & flag) != 0;
    std::free(reply);

    const std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    const std::uint16_t parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
                                XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
                                XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events(connection, static_cast<xcb_xkb_device_spec_t>(keyboard->device_), events, 0, events, parts,
                          parts, nullptr);
    return keyboard;
}

// Builds the new keymap and its state completely before replacing the members, so translate()
// never meets a half-changed pair.
bool X11Keyboard::readMap()
{
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context_, connection_, device_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr)
        return false;
    xkb_state* state = xkb_x11_state_new_from_device(keymap, connection_, device_);
    if (state == nullptr) {
        xkb_keymap_unref(keymap);
        return false;
    }
    // A map that cannot be read leaves the previous one in use.
    if (state_ != nullptr)
        xkb_state_unref(state_);
    if (keymap_ != nullptr)
        xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;
    return true;
}

bool X11Keyboard::handleEvent(const xcb_generic_event_t* event)
{
    if (firstEvent_ == 0 || (event->response_type & 0x7f) != firstEvent_)
        return false;
    // Every XKB event shares the first event code; its kind is the second byte.
    const std::uint8_t kind = reinterpret_cast<const std::uint8_t*>(event)[1];
    // The result can be ignored, because a failed read keeps the old map working.
    if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY)
        readMap();
    return true;
}

X11Keyboard::~X11Keyboard()
{
    if (state_ != nullptr)
        xkb_state_unref(state_);
    if (keymap_ != nullptr)
        xkb_keymap_unref(keymap_);
    if (context_ != nullptr)
        xkb_context_unref(context_);
}

X11Keyboard::Key X11Keyboard::translate(std::uint8_t keycode, std::uint16_t state)
{
    // Core events carry the modifiers and the layout group; that is all the lookup needs.
    const std::uint32_t modifiers = state & 0xffu;
    // Bits 8 to 12 are pointer buttons and are dropped. State 0x2001 gives modifiers 0x01 (Shift)
    // and group 1, the second layout.
    const std::uint32_t group = (state >> 13) & 3u;
    // The whole state is overwritten from the event instead of being tracked key by key, so a
    // modifier released while the focus was elsewhere cannot stick.
    xkb_state_update_mask(state_, modifiers, 0, 0, 0, 0, group);
    Key key;
    key.keysym = xkb_state_key_get_one_sym(state_, keycode);
    key.text = xkb_state_key_get_utf32(state_, keycode);
    return key;
}

X11Keyboard::Key X11Keyboard::press(std::uint8_t keycode, std::uint16_t state)
{
    Key key = translate(keycode, state);
    // Tested before the bit is set, or a first press would count as a repeat. A one-byte key code
    // cannot exceed the 256 bits.
    key.repeat = down_.test(keycode);
    down_.set(keycode);
    return key;
}

X11Keyboard::Key X11Keyboard::release(std::uint8_t keycode, std::uint16_t state)
{
    // A release clears the bit, so the next press of this key is a new one.
    down_.reset(keycode);
    return translate(keycode, state);
}

} // namespace olventra::platform
