/*
 * Runs a child window inside a host's window, over an X connection of its own. create() makes the
 * window, its Cairo surface and the frame uploader; the two event pumps then pass events through
 * handleEvent(), which updates the tracked state and informs the listener. The time of the latest
 * input event is kept in lastTime_ for focus requests and forwarded keys. Mapped flags for the
 * window and its ancestors follow the events, so visibility can be judged without asking the
 * server. window_ turns 0 when the window is destroyed from outside, and the calls that act on it
 * check for that.
 */
#include "platform/x11/x11_window.h"

#include "platform/x11/x11_keyboard.h"
#include "platform/x11/xsettings.h"

#include <cairo-xcb.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace olventra::platform {
namespace {

// Owns a reply that xcb allocated with malloc and frees it at the end of the scope. A request that
// failed gives a null reply, which tests false and must be ruled out before using the arrow.
template <typename T>
struct Reply {
    T* value;
    explicit Reply(T* reply) : value(reply) {}
    ~Reply() { std::free(value); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    T* operator->() const { return value; }
    explicit operator bool() const { return value != nullptr; }
};

constexpr std::uint16_t cursorFontLeftPtr = 68; // "left_ptr" in the standard cursor font
// The core protocol has no wheel events: a wheel step arrives as a press and release of button 4
// or 5.
constexpr std::uint8_t wheelUpButton = 4;
constexpr std::uint8_t wheelDownButton = 5;
constexpr double wheelNotch = 120.0;
// Taking the focus back after one click: a window manager and then the host's toolkit
// (WM_TAKE_FOCUS) may each move it to the host's window with that click's time.
constexpr int focusRetakesPerRequest = 2;
// Hosts nest their windows a few levels deep; the bound only guards against a broken tree.
constexpr int deepestTree = 64;

// The result points into the connection's setup data: it must not be freed and is valid until the
// disconnect.
xcb_visualtype_t* findVisual(const xcb_screen_t* screen, xcb_visualid_t visual)
{
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths))
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
            if (visuals.data->visual_id == visual)
                return visuals.data;
    return nullptr;
}

} // namespace

X11Window::X11Window(xcb_connection_t* connection, Listener& listener) : connection_(connection), listener_(listener) {}

std::unique_ptr<X11Window> X11Window::open(std::uint32_t parent, std::int32_t width, std::int32_t height,
                                           Listener& listener)
{
    // X sends window sizes as 16-bit values and positions as signed ones, so larger sizes are
    // refused here.
    if (parent == 0 || width <= 0 || height <= 0 || width > 0x7fff || height > 0x7fff)
        return nullptr;
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    // xcb_connect does not return null on failure; even a failed connection has to be released
    // with xcb_disconnect.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // The window owns the connection from here on, so when create() fails the destructor
    // disconnects.
    std::unique_ptr<X11Window> window(new X11Window(connection, listener));
    window->screenNumber_ = screen;
    if (!window->create(parent, width, height))
        return nullptr;
    // Without XKB the window still works with the pointer; keys then come only from the host.
    window->keyboard_ = X11Keyboard::open(connection);
    return window;
}

bool X11Window::create(std::uint32_t parent, std::int32_t width, std::int32_t height)
{
    // The child takes the parent's depth and visual, whatever the host uses (even 32-bit ARGB).
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, parent), nullptr));
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, parent), nullptr));
    if (!geometry || !attributes)
        return false;
    xcb_screen_t* screen = nullptr;
    // The screen is found through the parent's root, as the host may not be on the connection's
    // default screen.
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection_)); roots.rem; xcb_screen_next(&roots))
        if (roots.data->root == geometry->root)
            screen = roots.data;
    xcb_visualtype_t* visual = screen ? findVisual(screen, attributes->visual) : nullptr;
    if (visual == nullptr)
        return false;
    root_ = geometry->root;
    wmState_ = atom("WM_STATE");

    const xcb_font_t font = xcb_generate_id(connection_);
    xcb_open_font(connection_, font, 6, "cursor");
    const xcb_cursor_t cursor = xcb_generate_id(connection_);
    // In the cursor font a shape's mask is the glyph after it, hence the + 1. The colours give a
    // black arrow with a white edge.
    xcb_create_glyph_cursor(connection_, cursor, font, font, cursorFontLeftPtr, cursorFontLeftPtr + 1, 0, 0, 0, 0xffff,
                            0xffff, 0xffff);
    // The cursor does not need the font once it is made. In the same way the window keeps the
    // cursor alive after it is freed below.
    xcb_close_font(connection_, font);

    window_ = xcb_generate_id(connection_);
    // No background: every frame is copied whole, so the server never clears to a colour first.
    const std::uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_CURSOR;
    // The server reads the values in the order of the mask bits, lowest first: back pixmap, border
    // pixel, event mask, cursor. A new attribute has to be inserted at its bit's place.
    const std::uint32_t values[] = {
        XCB_BACK_PIXMAP_NONE, 0,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_PRESS |
            XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
            XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE,
        cursor};
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_create_window_checked(connection_, geometry->depth, window_, parent, 0, 0,
                                               static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                                               XCB_WINDOW_CLASS_INPUT_OUTPUT, attributes->visual, mask, values));
    xcb_free_cursor(connection_, cursor);
    if (error != nullptr) {
        std::free(error);
        // Tells the destructor that there is no window to destroy.
        window_ = 0;
        return false;
    }

    const xcb_atom_t xembedInfo = atom("_XEMBED_INFO");
    const std::uint32_t info[] = {0, 0}; // version 0, not asking to be mapped: we map ourselves
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, xembedInfo, xembedInfo, 32, 2, info);
    const std::string title = "BRIMaudio OLVENTRA";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    xcb_map_window(connection_, window_);

    surface_ = cairo_xcb_surface_create(connection_, window_, visual, width, height);
    // Null when the visual does not fit; present() then paints through surface_ instead.
    upload_ = X11FrameUpload::open(connection_, window_, geometry->depth, *visual);
    watchSettings();
    mapped_ = true;
    followAncestors();
    return true;
}

X11Window::~X11Window()
{
    // The uploader still sends requests when it is destroyed, so it must go before the disconnect
    // below. keyboard_ may outlive the connection, since its destructor frees only local xkbcommon
    // objects.
    upload_.reset();
    if (surface_ != nullptr) {
        // Cairo keeps a device per connection address; a later connection at the same address
        // must not find this one's screens, so the device is finished before we disconnect.
        cairo_device_t* device = cairo_device_reference(cairo_surface_get_device(surface_));
        // The reference taken above keeps the device valid after the surface has dropped its own.
        cairo_surface_finish(surface_);
        cairo_surface_destroy(surface_);
        if (device != nullptr) {
            cairo_device_finish(device);
            cairo_device_destroy(device);
        }
    }
    if (window_ != 0) {
        // Already gone when the host destroyed its window first: that error is ours alone.
        xcb_destroy_window(connection_, window_);
        xcb_flush(connection_);
    }
    xcb_disconnect(connection_);
}

int X11Window::fileDescriptor() const
{
    return xcb_get_file_descriptor(connection_);
}

// Waits for the server's answer. The atom is created if it does not exist yet; a failed request
// gives XCB_ATOM_NONE.
std::uint32_t X11Window::atom(const char* name)
{
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<std::uint32_t>(XCB_ATOM_NONE);
}

void X11Window::watchSettings()
{
    // The settings manager of a screen owns a selection named after its number, such as
    // _XSETTINGS_S0 for screen 0.
    const std::string selection = "_XSETTINGS_S" + std::to_string(screenNumber_);
    const xcb_atom_t selectionAtom = atom(selection.c_str());
    settingsAtom_ = atom("_XSETTINGS_SETTINGS");
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selectionAtom), nullptr));
    settingsOwner_ = owner ? owner->owner : 0;
    if (settingsOwner_ != 0) {
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        // A property change announces new settings and a destroyed window the manager's end;
        // handleEvent() acts on both.
        xcb_change_window_attributes(connection_, settingsOwner_, XCB_CW_EVENT_MASK, &events);
    }
    readSettings();
}

void X11Window::readSettings()
{
    // Animations stay on when there is no manager, no property or no such setting. Resetting first
    // also drops the value of a manager that has gone.
    animations_ = true;
    if (settingsOwner_ == 0 || settingsAtom_ == XCB_ATOM_NONE)
        return;
    // The length counts 4-byte units, so up to 262,144 bytes are read.
    Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, settingsOwner_, settingsAtom_, settingsAtom_, 0, 0x10000),
        nullptr));
    if (!property)
        return;
    const auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(property.value));
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(property.value));
    if (const auto enabled = xsettingsInteger({bytes, length}, "Gtk/EnableAnimations"))
        animations_ = *enabled != 0;
}

void X11Window::keyEvent(const xcb_generic_event_t* event, bool press)
{
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    // Noted even without a keyboard, because takeFocus() and sendKey() use this time.
    lastTime_ = key->time;
    if (keyboard_ == nullptr)
        return;
    const X11Keyboard::Key translated =
        press ? keyboard_->press(key->detail, key->state) : keyboard_->release(key->detail, key->state);
    listener_.onKey(press, translated.keysym, key->detail, key->state, translated.text, translated.repeat);
}

void X11Window::focusOut(const xcb_focus_out_event_t* event)
{
    // With these details the focus went to a child of our window, or the event only concerns the
    // window under the pointer; neither is a loss.
    if (event->detail == XCB_NOTIFY_DETAIL_POINTER || event->detail == XCB_NOTIFY_DETAIL_INFERIOR)
        return;
    if (keyboard_ != nullptr)
        keyboard_->forgetHeld();
    // A keyboard grab elsewhere (a host's pop-up menu, say) also ends our drags.
    if (event->mode == XCB_NOTIFY_MODE_GRAB) {
        listener_.onGrabLost();
        listener_.onFocusChange(Focus::lost);
        return;
    }
    if (!focusWithinHost()) {
        listener_.onFocusChange(Focus::lost);
        return;
    }
    // A window that is not viewable cannot take it (the focus reverted from it).
    if (focusTime_ != 0 && focusRetakes_ > 0 && viewable()) {
        // takeFocus() refills the count. After two retakes a third loss is accepted, so we and the
        // host cannot pull the focus back and forth forever.
        --focusRetakes_;
        // Uses the time of the click, not the current time: the server ignores a request older
        // than the last focus change, so a later choice by the user wins.
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window_, focusTime_);
        xcb_flush(connection_);
    }
    // Reported even after a retake; when that succeeds, the FocusIn that follows reports the focus
    // as gained.
    listener_.onFocusChange(Focus::movedWithinHost);
}

// Climbs from the focused window towards the root and looks for the host's top-level window on the
// way. Every level costs a round trip, and a failed request counts as outside.
bool X11Window::focusWithinHost()
{
    const std::uint32_t host = topLevel();
    Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    if (host == 0 || !focus)
        return false;
    std::uint32_t current = focus->focus;
    for (int depth = 0; depth < deepestTree; ++depth) {
        if (current == host)
            return true;
        if (current == XCB_NONE || current == XCB_INPUT_FOCUS_POINTER_ROOT || current == root_)
            return false;
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, current), nullptr));
        if (!tree)
            return false;
        current = tree->parent;
    }
    return false;
}

bool X11Window::releaseRepeats(const xcb_generic_event_t* release, xcb_generic_event_t*& next)
{
    // Without detectable auto-repeat the server sends each repeat as a release and a press with
    // the same time stamp; the release is dropped so the press counts as a repeat.
    if (keyboard_ == nullptr || keyboard_->detectableRepeat())
        return false;
    // Looks only at events xcb has already read, so it never waits. An event taken from the queue
    // cannot be put back: it is returned through next even when it does not match, and the pump
    // must handle it.
    next = xcb_poll_for_queued_event(connection_);
    if (next == nullptr || (next->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* up = reinterpret_cast<const xcb_key_release_event_t*>(release);
    const auto* down = reinterpret_cast<const xcb_key_press_event_t*>(next);
    // A release and a press of key 38, both at time 5000, are one repeat. Dropping the release
    // leaves the key marked as held, so the press is reported as a repeat.
    return up->detail == down->detail && up->time == down->time;
}

void X11Window::processEvents()
{
    xcb_generic_event_t* next = nullptr;
    // An event handed back by handleEvent() comes before a new poll, which keeps the order. It now
    // belongs to this loop, so next is cleared before the call.
    while (xcb_generic_event_t* event = next != nullptr ? next : xcb_poll_for_event(connection_)) {
        next = nullptr;
        handleEvent(event, next);
        std::free(event);
    }
}

void X11Window::processQueuedEvents()
{
    xcb_generic_event_t* next = nullptr;
    // Handles what xcb read from the socket earlier, for instance while waiting for a reply. Such
    // events no longer make the file descriptor readable, so a loop that only watches the
    // descriptor would leave them lying.
    while (xcb_generic_event_t* event = next != nullptr ? next : xcb_poll_for_queued_event(connection_)) {
        next = nullptr;
        handleEvent(event, next);
        std::free(event);
    }
}

void X11Window::handleEvent(xcb_generic_event_t* event, xcb_generic_event_t*& next)
{
    if (upload_ != nullptr && upload_->handleEvent(event))
        return;
    // The top bit only marks events sent by another client and is masked off.
    switch (event->response_type & 0x7f) {
    case 0:
        // Errors of unchecked requests arrive here as events of type 0, such as one caused by a
        // window that has just been destroyed.
        ++errors_;
        break;
    case XCB_EXPOSE:
        // What the window showed is gone: the next frame goes whole.
        if (upload_ != nullptr)
            upload_->sendAllNext();
        // count is the number of expose events still to follow, so a group of them is reported
        // once, at its end.
        if (reinterpret_cast<xcb_expose_event_t*>(event)->count == 0)
            listener_.onExpose();
        break;
    case XCB_MOTION_NOTIFY: {
        const auto* motion = reinterpret_cast<xcb_motion_notify_event_t*>(event);
        lastTime_ = motion->time;
        listener_.onPointerMove(motion->event_x, motion->event_y, motion->root_x, motion->root_y);
        break;
    }
    case XCB_BUTTON_PRESS: {
        const auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
        lastTime_ = press->time;
        if (press->detail == wheelUpButton || press->detail == wheelDownButton) {
            listener_.onWheel(press->event_x, press->event_y,
                              press->detail == wheelUpButton ? wheelNotch : -wheelNotch);
            break;
        }
        // Must follow the update of lastTime_, which dates the focus request. Wheel steps have
        // left the case by now and do not move the focus.
        takeFocus();
        listener_.onButtonPress(press->detail, press->event_x, press->event_y, press->root_x, press->root_y,
                                press->time);
        break;
    }
    case XCB_BUTTON_RELEASE: {
        const auto* release = reinterpret_cast<xcb_button_release_event_t*>(event);
        lastTime_ = release->time;
        // The press has already reported the full wheel step.
        if (release->detail == wheelUpButton || release->detail == wheelDownButton)
            break;
        listener_.onButtonRelease(release->detail, release->event_x, release->event_y, release->root_x,
                                  release->root_y);
        break;
    }
    case XCB_KEY_PRESS:
        keyEvent(event, true);
        break;
    case XCB_KEY_RELEASE:
        if (!releaseRepeats(event, next))
            keyEvent(event, false);
        break;
    case XCB_FOCUS_IN: {
        const auto* focus = reinterpret_cast<xcb_focus_in_event_t*>(event);
        // The end of a grab passes this test and counts as gained, which matches focusOut()
        // reporting a loss when the grab began.
        if (focus->detail != XCB_NOTIFY_DETAIL_POINTER && focus->mode != XCB_NOTIFY_MODE_GRAB)
            listener_.onFocusChange(Focus::gained);
        break;
    }
    case XCB_FOCUS_OUT:
        focusOut(reinterpret_cast<xcb_focus_out_event_t*>(event));
        break;
    case XCB_LEAVE_NOTIFY: {
        const auto* leave = reinterpret_cast<xcb_leave_notify_event_t*>(event);
        // Another client has grabbed the pointer, so the release that would end a drag may not
        // come. Otherwise the pointer simply moved out.
        if (leave->mode == XCB_NOTIFY_MODE_GRAB)
            listener_.onGrabLost();
        else
            listener_.onPointerLeave();
        break;
    }
    case XCB_UNMAP_NOTIFY: {
        const std::uint32_t unmapped = reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window;
        // Unmap events come for the ancestors as well as for our own window; only ours ends a
        // drag.
        noteMapped(unmapped, false);
        if (unmapped == window_)
            listener_.onGrabLost();
        break;
    }
    case XCB_MAP_NOTIFY:
        noteMapped(reinterpret_cast<xcb_map_notify_event_t*>(event)->window, true);
        break;
    case XCB_REPARENT_NOTIFY: {
        const std::uint32_t moved = reinterpret_cast<xcb_reparent_notify_event_t*>(event)->window;
        // Moving an ancestor changes the chain above it too, so the whole list is built again.
        const bool ours = moved == window_ || std::any_of(ancestors_.begin(), ancestors_.end(),
                                                          [&](const Ancestor& a) { return a.window == moved; });
        if (ours)
            followAncestors();
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (change->window == settingsOwner_ && change->atom == settingsAtom_)
            readSettings();
        else
            listener_.onOtherEvent(event);
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
        if (destroyed->window == settingsOwner_) {
            // The settings manager went away; a new one may have started.
            watchSettings();
        } else if (destroyed->window == window_) {
            // The id is dead from now on; 0 keeps the destructor and later calls from using it.
            window_ = 0;
        } else {
            noteMapped(destroyed->window, false);
        }
        break;
    }
    default:
        // The server assigns extension event codes, so XKB events cannot have a case of their own
        // and are tried here.
        if (keyboard_ == nullptr || !keyboard_->handleEvent(event))
            listener_.onOtherEvent(event);
        break;
    }
}

void X11Window::takeFocus()
{
    if (window_ == 0 || xcb_connection_has_error(connection_))
        return;
    // May be 0 when no input event has come yet. The request below then uses the current time, and
    // focusOut() makes no retakes.
    focusTime_ = lastTime_;
    focusRetakes_ = focusRetakesPerRequest;
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window_,
                        lastTime_ != 0 ? lastTime_ : static_cast<xcb_timestamp_t>(XCB_CURRENT_TIME));
    xcb_flush(connection_);
}

bool X11Window::managed(std::uint32_t window)
{
    if (wmState_ == XCB_ATOM_NONE)
        return false;
    // A length of 0 fetches no data; the type alone tells, as it is None when the property does
    // not exist.
    Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, wmState_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    return property && property->type != XCB_ATOM_NONE;
}

std::uint32_t X11Window::topLevel()
{
    if (window_ == 0 || xcb_connection_has_error(connection_))
        return 0;
    // A reparenting window manager puts its frame between the host's window and the root: the
    // host's window is the one it marked managed.
    std::uint32_t current = window_;
    for (int depth = 0; depth < deepestTree; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, current), nullptr));
        if (!tree)
            return 0;
        // No ancestor carried the mark, as without a window manager: the window just below the
        // root is taken. If that is our own window there is no host, hence 0.
        if (tree->parent == tree->root || tree->parent == XCB_NONE)
            return current == window_ ? 0 : current;
        current = tree->parent;
        // For the chain ours, host container, host window, frame, root, the mark is found on the
        // host window and the frame is never reached.
        if (managed(current))
            return current;
    }
    return 0;
}

bool X11Window::sendKey(std::uint32_t target, bool press, std::uint8_t keycode, std::uint16_t state)
{
    if (target == 0 || keycode == 0 || xcb_connection_has_error(connection_))
        return false;
    xcb_key_press_event_t key{};
    key.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    key.detail = keycode;
    key.time = lastTime_;
    key.root = root_;
    key.event = target;
    key.child = XCB_NONE;
    key.state = state;
    key.same_screen = 1;
    // SendEvent transmits exactly 32 bytes, whatever the size of the event struct.
    char bytes[32] = {};
    static_assert(sizeof key <= sizeof bytes);
    std::memcpy(bytes, &key, sizeof key);
    // The event goes to clients that selected this kind of key event on the target and does not
    // move up to its parents. The check waits for the server: true means the request was accepted,
    // not that someone used the key.
    const xcb_void_cookie_t cookie = xcb_send_event_checked(
        connection_, 0, target, press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE, bytes);
    xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
    const bool sent = error == nullptr;
    std::free(error);
    return sent;
}

// Asks the server and waits, which gives the state at this moment; viewableByEvents() answers from
// the tracked flags and can lag behind.
bool X11Window::viewable()
{
    if (window_ == 0 || xcb_connection_has_error(connection_))
        return false;
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window_), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool X11Window::viewableByEvents() const
{
    // A window can be seen only if it and all its ancestors are mapped, so one unmapped ancestor
    // is enough for false.
    return window_ != 0 && mapped_ &&
           std::all_of(ancestors_.begin(), ancestors_.end(), [](const Ancestor& a) { return a.mapped; });
}

void X11Window::noteMapped(std::uint32_t window, bool mapped)
{
    if (window == window_)
        mapped_ = mapped;
    // Windows that are neither ours nor a current ancestor match nothing here, so late events from
    // former ancestors do no harm.
    for (Ancestor& a : ancestors_)
        if (a.window == window)
            a.mapped = mapped;
}

void X11Window::followAncestors()
{
    // Windows that stopped being ancestors keep our selection: their events are ignored, and
    // unselecting one the host has already destroyed would only be an error.
    ancestors_.clear();
    if (window_ == 0)
        return;
    Reply<xcb_query_tree_reply_t> own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window_), nullptr));
    std::uint32_t next = own ? own->parent : 0;
    // Event masks are kept per client, so selecting on the host's windows leaves the host's own
    // selection as it is.
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (int depth = 0; next != 0 && next != root_ && depth < deepestTree; ++depth) {
        // Selected before asking, so no change between the answer and the first event is lost.
        xcb_change_window_attributes(connection_, next, XCB_CW_EVENT_MASK, &events);
        // Both requests go out before either reply is awaited, so a level costs one round trip
        // instead of two.
        const auto attributesCookie = xcb_get_window_attributes(connection_, next);
        const auto treeCookie = xcb_query_tree(connection_, next);
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection_, attributesCookie, nullptr));
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, treeCookie, nullptr));
        // A window that is mapped below an unmapped one is reported as unviewable, not unmapped,
        // and its own flag is rightly true. A failed request records false.
        ancestors_.push_back({next, attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED});
        if (!attributes || !tree)
            break; // gone, and our window with it
        next = tree->parent;
    }
    xcb_flush(connection_);
}

bool X11Window::resize(std::int32_t width, std::int32_t height)
{
    if (window_ == 0 || width <= 0 || height <= 0 || width > 0x7fff || height > 0x7fff ||
        xcb_connection_has_error(connection_))
        return false;
    const std::uint32_t size[] = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    // Cairo does not notice that the window changed size and would go on clipping to the old one.
    if (surface_ != nullptr)
        cairo_xcb_surface_set_size(surface_, width, height);
    xcb_flush(connection_);
    return true;
}

bool X11Window::present(cairo_surface_t* picture, int changedTop, int changedBottom)
{
    if (surface_ == nullptr || picture == nullptr || window_ == 0 || xcb_connection_has_error(connection_))
        return false;
    // Surfaces that are not images report an invalid format. They have no pixel memory to hand to
    // the uploader and are painted by Cairo below.
    if (upload_ != nullptr && cairo_image_surface_get_format(picture) != CAIRO_FORMAT_INVALID) {
        // Finishes any drawing still pending, since the uploader reads the pixel memory directly.
        cairo_surface_flush(picture);
        return upload_->upload(cairo_image_surface_get_data(picture), cairo_image_surface_get_width(picture),
                               cairo_image_surface_get_height(picture), cairo_image_surface_get_stride(picture),
                               changedTop, changedBottom);
    }
    cairo_t* cr = cairo_create(surface_);
    // Replaces the window's pixels, alpha included; the default operator would blend the picture
    // over the previous frame.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo first hands its requests to xcb, then xcb writes them to the socket; in the other
    // order they could stay in the buffer.
    cairo_surface_flush(surface_);
    xcb_flush(connection_);
    return true;
}

} // namespace olventra::platform
