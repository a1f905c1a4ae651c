#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct xcb_connection_t;
struct xcb_generic_event_t;

namespace olventra::platform {

// Reads the CLIPBOARD selection's text without waiting: request() asks its owner to convert it
// (UTF8_STRING, then STRING as a fallback) onto a property of our window; the answer arrives as
// a SelectionNotify event on the window's connection, which the event loop offers to
// handleEvent(). A request that gets no answer within about a second gives up.
class X11Clipboard
{
public:
    X11Clipboard(xcb_connection_t* connection, std::uint32_t window);

    // Starts a request (replacing one in progress); `time` is the triggering event's timestamp.
    void request(std::uint32_t time, std::uint64_t nowMs);
    bool pending() const;

    // Offers an event from the connection. True when it finished the request: the text is then
    // in answer() (nullopt when the clipboard has no text).
    bool handleEvent(const xcb_generic_event_t* event);

    // True once when the pending request has waited too long; it is then dropped.
    bool expired(std::uint64_t nowMs);

    // Forgets a pending request (the dialog closed): a late answer is ignored.
    void cancel();

    const std::optional<std::u16string>& answer() const { return answer_; }

private:
    xcb_connection_t* connection_;
    std::uint32_t window_;
    std::optional<std::u16string> answer_;
};

} // namespace olventra::platform
