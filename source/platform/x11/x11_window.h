#pragma once

#include "platform/x11/x11_frame_upload.h"

#include <cairo.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace olventra::platform {

class X11Keyboard;

// A child window inside a host's X11 window, on a connection of its own (xcb, never Xlib, whose
// error handler is process-wide and by default ends the host). Errors, such as a parent that the
// host destroyed first, arrive as events on this connection and are only counted. Use it on one
// thread only; nothing here blocks except the replies of single requests.
class X11Window
{
public:
    enum class Focus {
        gained,
        // The keyboard focus went elsewhere inside the host's top-level window: a window manager
        // gives it to the host's window on every click, and hosts move it among their own.
        movedWithinHost,
        // The focus went to another top-level window, or a keyboard grab took it.
        lost,
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onExpose() = 0;
        // Pointer positions in window pixels and in root (screen) pixels.
        virtual void onPointerMove(std::int32_t x, std::int32_t y, std::int32_t rootX, std::int32_t rootY) = 0;
        virtual void onButtonPress(int button, std::int32_t x, std::int32_t y, std::int32_t rootX, std::int32_t rootY,
                                   std::uint32_t time) = 0;
        virtual void onButtonRelease(int button, std::int32_t x, std::int32_t y, std::int32_t rootX,
                                     std::int32_t rootY) = 0;
        virtual void onPointerLeave() = 0;
        // Buttons 4 and 5: one notch (120) up or down.
        virtual void onWheel(std::int32_t x, std::int32_t y, double delta) = 0;
        // A key press or release: keysym, key code, the event's state, the code point typed (0
        // for none) and, for presses, whether it is an auto-repeat.
        virtual void onKey(bool press, std::uint32_t keysym, std::uint8_t keycode, std::uint16_t state, char32_t text,
                           bool repeat) = 0;
        virtual void onFocusChange(Focus focus) = 0;
        // The pointer grab of a held button went elsewhere (another grab, the window unmapped).
        virtual void onGrabLost() = 0;
        // Every event the window does not handle itself (selection answers, for one).
        virtual void onOtherEvent(const xcb_generic_event_t*) {}
    };

    // Creates, marks (_XEMBED_INFO version 0, flags 0) and maps the window at (0, 0) of `parent`.
    // Null when there is no display, the parent is not a window, or the window cannot be made.
    static std::unique_ptr<X11Window> open(std::uint32_t parent, std::int32_t width, std::int32_t height,
                                           Listener& listener);
    ~X11Window();
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    std::uint32_t id() const { return window_; }
    int fileDescriptor() const;
    xcb_connection_t* connection() const { return connection_; }
    // Time stamp of the last input event (for focus and selection requests).
    std::uint32_t lastEventTime() const { return lastTime_; }

    // Takes the keyboard focus, with the time of the last input event (a click in the window
    // takes it, so the editor's keys work; hosts that never focus child windows forward keys).
    // When the focus then moves elsewhere inside the host's top-level window, as a window
    // manager moves it to the host's window on that same click, it is taken back with that
    // time: the server refuses it when anything later moved the focus.
    void takeFocus();

    // The host's top-level window as the window manager sees it: the nearest ancestor that
    // carries WM_STATE, else (no window manager) the ancestor that is a child of the root. 0
    // when unknown.
    std::uint32_t topLevel();
    // Sends a key press or release (X key code and event state) to `target`, for the host's own
    // shortcuts. False when it could not be sent.
    bool sendKey(std::uint32_t target, bool press, std::uint8_t keycode, std::uint16_t state);

    // Handles every event that has arrived, without waiting for more.
    void processEvents();
    // Handles only the events xcb already read, which a wait for a reply may have left queued
    // without the connection's descriptor becoming readable again.
    void processQueuedEvents();

    // Whether the window is mapped and all its ancestors are (map_state "viewable"), asking the
    // server.
    bool viewable();
    // The same, as the map and unmap events of the window and of each ancestor have told so far:
    // no question to the server, so it costs nothing on every tick.
    bool viewableByEvents() const;

    // The desktop's "Gtk/EnableAnimations" where an XSETTINGS manager runs; otherwise on.
    bool animationsEnabled() const { return animations_; }

    bool resize(std::int32_t width, std::int32_t height);

    // Copies a picture of the window's size to the window in one step.
    // False while the previous frame is still being read by the server: the caller keeps the
    // frame due and presents it on a later event or tick.
    bool readyForFrame() const { return upload_ == nullptr || !upload_->busy(); }
    // Rows outside [changedTop, changedBottom) are the same as in the frame presented before.
    bool present(cairo_surface_t* picture, int changedTop = 0, int changedBottom = 0x7fff);
    // How frames reach the window: by shared memory or the socket (only changed parts), or
    // through Cairo for windows whose pixels are not 32-bit xRGB.
    const X11FrameUpload* frameUpload() const { return upload_.get(); }

    // X errors received on this connection so far.
    std::uint64_t errorCount() const { return errors_; }

private:
    X11Window(xcb_connection_t* connection, Listener& listener);
    bool create(std::uint32_t parent, std::int32_t width, std::int32_t height);
    void watchSettings();
    // Finds the window's ancestors again and selects their structure events (after a reparent).
    void followAncestors();
    void noteMapped(std::uint32_t window, bool mapped);
    void readSettings();
    std::uint32_t atom(const char* name);

    void handleEvent(xcb_generic_event_t* event, xcb_generic_event_t*& next);
    void keyEvent(const xcb_generic_event_t* event, bool press);
    void focusOut(const xcb_focus_out_event_t* event);
    // Whether the window that has the keyboard focus lies inside the host's top-level window.
    bool focusWithinHost();
    bool managed(std::uint32_t window);
    // True when a key release is only the first half of an auto-repeat; `next` then holds the
    // event read ahead (also when it is not).
    bool releaseRepeats(const xcb_generic_event_t* release, xcb_generic_event_t*& next);

    xcb_connection_t* connection_;
    Listener& listener_;
    std::unique_ptr<X11Keyboard> keyboard_;
    std::uint32_t root_ = 0;
    std::uint32_t lastTime_ = 0;
    std::uint32_t focusTime_ = 0; // time stamp of our last focus request, 0 for none
    int focusRetakes_ = 0;        // left for that request
    std::uint32_t wmState_ = 0;
    std::uint32_t window_ = 0;
    int screenNumber_ = 0;
    std::uint32_t settingsOwner_ = 0;
    std::uint32_t settingsAtom_ = 0;
    bool animations_ = true;
    cairo_surface_t* surface_ = nullptr;
    std::unique_ptr<X11FrameUpload> upload_;
    // Each ancestor up to the root, whose structure events we follow, with its own map state.
    struct Ancestor {
        std::uint32_t window = 0;
        bool mapped = false;
    };
    std::vector<Ancestor> ancestors_;
    bool mapped_ = false;
    std::uint64_t errors_ = 0;
};

} // namespace olventra::platform
