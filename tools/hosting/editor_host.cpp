#include "hosting/editor_host.h"

#include "hosting/hosting_error.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace olventra::hosting {

using namespace Steinberg;

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

IPtr<EditorHost> EditorHost::open(std::int32_t width, std::int32_t height, const std::string& title)
{
    IPtr<EditorHost> host = owned(new EditorHost);
    int screenNumber = 0;
    host->connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(host->connection_))
        throw HostingError("cannot connect to the X display (is DISPLAY set?)");
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(host->connection_));
    for (int i = 0; i < screenNumber && roots.rem; ++i)
        xcb_screen_next(&roots);
    xcb_screen_t* screen = roots.data;
    if (screen == nullptr)
        throw HostingError("the X display has no screen " + std::to_string(screenNumber));

    host->window_ = xcb_generate_id(host->connection_);
    const std::uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(host->connection_, XCB_COPY_FROM_PARENT, host->window_, screen->root, 0, 0,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    xcb_change_property(host->connection_, XCB_PROP_MODE_REPLACE, host->window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    const xcb_atom_t protocols = internAtom(host->connection_, "WM_PROTOCOLS");
    host->deleteAtom_ = internAtom(host->connection_, "WM_DELETE_WINDOW");
    xcb_change_property(host->connection_, XCB_PROP_MODE_REPLACE, host->window_, protocols, XCB_ATOM_ATOM, 32, 1,
                        &host->deleteAtom_);
    xcb_map_window(host->connection_, host->window_);
    xcb_flush(host->connection_);
    return host;
}

EditorHost::~EditorHost()
{
    if (connection_ != nullptr) {
        if (window_ != 0)
            xcb_destroy_window(connection_, window_);
        xcb_disconnect(connection_);
    }
}

uint32 PLUGIN_API EditorHost::release()
{
    const uint32 left = --references_;
    if (left == 0)
        delete this;
    return left;
}

tresult PLUGIN_API EditorHost::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        addRef();
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    if (offerRunLoop_ && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
        addRef();
        *obj = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API EditorHost::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr || view != view_)
        return kInvalidArgument;
    // As hosts do: let the view correct the size, resize our window, then tell the view.
    ViewRect wanted = *newSize;
    tresult result = view->checkSizeConstraint(&wanted);
    if (result == kResultTrue) {
        if (window_ != 0) {
            const std::uint32_t size[] = {static_cast<std::uint32_t>(wanted.getWidth()),
                                          static_cast<std::uint32_t>(wanted.getHeight())};
            xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
            xcb_flush(connection_);
        }
        result = view->onSize(&wanted);
    }
    resizes_.push_back({*newSize, result});
    return result;
}

tresult PLUGIN_API EditorHost::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    handlers_.push_back({handler, fd});
    return kResultOk;
}

tresult PLUGIN_API EditorHost::unregisterEventHandler(Linux::IEventHandler* handler)
{
    const auto before = handlers_.size();
    std::erase_if(handlers_, [handler](const Handler& h) { return h.handler.get() == handler; });
    return handlers_.size() < before ? kResultOk : kResultFalse;
}

tresult PLUGIN_API EditorHost::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    const std::chrono::milliseconds interval(milliseconds);
    timers_.push_back({handler, interval, Clock::now() + interval});
    return kResultOk;
}

tresult PLUGIN_API EditorHost::unregisterTimer(Linux::ITimerHandler* handler)
{
    const auto before = timers_.size();
    std::erase_if(timers_, [handler](const Timer& t) { return t.handler.get() == handler; });
    return timers_.size() < before ? kResultOk : kResultFalse;
}

void EditorHost::pump(std::chrono::milliseconds wait)
{
    auto now = Clock::now();
    auto deadline = now + wait;
    for (const Timer& timer : timers_)
        deadline = std::min(deadline, timer.due);
    // Rounded up: a timer due in less than a millisecond must not make poll return at once
    // again and again until it is due.
    const auto timeout = std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());

    std::vector<pollfd> fds;
    fds.push_back({xcb_get_file_descriptor(connection_), POLLIN, 0});
    for (const Handler& h : handlers_)
        fds.push_back({h.fd, POLLIN, 0});
    ::poll(fds.data(), fds.size(), static_cast<int>(timeout));

    // Handlers and timers may unregister themselves or each other while being called: call
    // copies, and only those still registered.
    const std::vector<Handler> handlers = handlers_;
    for (std::size_t i = 0; i < handlers.size() && reportReadable_; ++i) {
        if (!(fds[i + 1].revents & (reportHangUp_ ? POLLIN | POLLHUP | POLLERR : POLLIN)))
            continue;
        const bool registered = std::any_of(handlers_.begin(), handlers_.end(),
                                            [&](const Handler& h) { return h.handler == handlers[i].handler; });
        if (registered)
            handlers[i].handler->onFDIsSet(handlers[i].fd);
    }
    now = Clock::now();
    const std::vector<Timer> timers = timers_;
    for (const Timer& timer : timers) {
        if (timer.due > now)
            continue;
        auto it =
            std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.handler == timer.handler; });
        if (it == timers_.end())
            continue;
        it->due = now + it->interval;
        ++timerCalls_;
        timer.handler->onTimer();
    }
    handleOwnEvents();
}

void EditorHost::pumpFor(std::chrono::milliseconds duration)
{
    const auto end = Clock::now() + duration;
    for (auto now = Clock::now(); now < end; now = Clock::now())
        pump(std::chrono::duration_cast<std::chrono::milliseconds>(end - now));
}

void EditorHost::handleOwnEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        switch (event->response_type & 0x7f) {
        case 0:
            ++errors_;
            break;
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->window == window_ && message->data.data32[0] == deleteAtom_)
                closed_ = true;
            break;
        }
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == window_) {
                window_ = 0;
                closed_ = true;
            }
            break;
        default:
            break;
        }
        std::free(event);
    }
}

void EditorHost::destroyWindow()
{
    if (window_ == 0)
        return;
    xcb_destroy_window(connection_, window_);
    xcb_flush(connection_);
    window_ = 0;
}

} // namespace olventra::hosting
