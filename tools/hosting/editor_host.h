#pragma once

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace olventra::hosting {

// The host's side of a plug-in editor on X11, as a DAW provides it: a top-level window to embed
// the view in, an IPlugFrame whose resizeView asks the view (checkSizeConstraint, then onSize)
// and resizes the window, and an IRunLoop served by pump() on the calling thread.
class EditorHost final : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    // A mapped top-level window of the given size on $DISPLAY. Throws HostingError.
    static Steinberg::IPtr<EditorHost> open(std::int32_t width, std::int32_t height, const std::string& title);

    // The view whose resize requests are served (not owned; clear it before releasing the view).
    void setView(Steinberg::IPlugView* view) { view_ = view; }
    // Whether queryInterface hands out the run loop (a host without one, for tests).
    void offerRunLoop(bool offer) { offerRunLoop_ = offer; }
    // Whether a descriptor that only hung up (a pipe closed without data) counts as set; some
    // hosts call handlers for readable data only.
    void reportHangUp(bool report) { reportHangUp_ = report; }
    // Off: the run loop never tells handlers their descriptor is readable, as some hosts' loops
    // fail to; they must then rely on their timers.
    void reportReadable(bool report) { reportReadable_ = report; }

    std::uint32_t window() const { return window_; }
    xcb_connection_t* connection() const { return connection_; }

    // Calls the handlers whose descriptors are readable and the timers that are due, waiting at
    // most `wait` for either; also handles the host window's own events.
    void pump(std::chrono::milliseconds wait);
    // Pumps for about `duration`.
    void pumpFor(std::chrono::milliseconds duration);

    // The user closed the window (or it was destroyed).
    bool closed() const { return closed_; }
    // Destroys the host window now, as a host may before it removes the view.
    void destroyWindow();

    std::size_t timerCount() const { return timers_.size(); }
    std::size_t handlerCount() const { return handlers_.size(); }
    std::uint64_t timerCalls() const { return timerCalls_; }
    std::uint64_t errorCount() const { return errors_; }

    struct Resize {
        Steinberg::ViewRect asked;
        Steinberg::tresult result;
    };
    const std::vector<Resize>& resizes() const { return resizes_; }

    // IPlugFrame
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;
    // IRunLoop
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;
    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references_; }
    Steinberg::uint32 PLUGIN_API release() override;

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        Steinberg::IPtr<Steinberg::Linux::ITimerHandler> handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };
    struct Handler {
        Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler;
        int fd;
    };

    EditorHost() = default;
    ~EditorHost();
    void handleOwnEvents();

    std::atomic<Steinberg::uint32> references_{1};
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t window_ = 0;
    std::uint32_t deleteAtom_ = 0;
    Steinberg::IPlugView* view_ = nullptr;
    bool offerRunLoop_ = true;
    bool reportHangUp_ = true;
    bool reportReadable_ = true;
    bool closed_ = false;
    std::vector<Timer> timers_;
    std::vector<Handler> handlers_;
    std::vector<Resize> resizes_;
    std::uint64_t timerCalls_ = 0;
    std::uint64_t errors_ = 0;
};

} // namespace olventra::hosting
