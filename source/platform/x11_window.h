#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>

struct xcb_connection_t;

namespace olventra::platform {

// A child window inside a host's X11 window, on a connection of its own (xcb, never Xlib, whose
// error handler is process-wide and by default ends the host). Errors, such as a parent that the
// host destroyed first, arrive as events on this connection and are only counted. Use it on one
// thread only; nothing here blocks except the replies of single requests.
class X11Window
{
public:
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

    // Handles every event that has arrived, without waiting for more.
    void processEvents();

    // Whether the window is mapped and all its ancestors are (map_state "viewable").
    bool viewable();

    // The desktop's "Gtk/EnableAnimations" where an XSETTINGS manager runs; otherwise on.
    bool animationsEnabled() const { return animations_; }

    bool resize(std::int32_t width, std::int32_t height);

    // Copies a picture of the window's size to the window in one step.
    void present(cairo_surface_t* picture);

    // X errors received on this connection so far.
    std::uint64_t errorCount() const { return errors_; }

private:
    X11Window(xcb_connection_t* connection, Listener& listener);
    bool create(std::uint32_t parent, std::int32_t width, std::int32_t height);
    void watchSettings();
    void readSettings();
    std::uint32_t atom(const char* name);

    xcb_connection_t* connection_;
    Listener& listener_;
    std::uint32_t window_ = 0;
    int screenNumber_ = 0;
    std::uint32_t settingsOwner_ = 0;
    std::uint32_t settingsAtom_ = 0;
    bool animations_ = true;
    cairo_surface_t* surface_ = nullptr;
    std::uint64_t errors_ = 0;
};

} // namespace olventra::platform
