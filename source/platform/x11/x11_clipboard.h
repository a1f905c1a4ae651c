#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <xcb/xcb.h> // xcb_generic_event_t is a typedef of an unnamed struct: it cannot be forward declared

namespace olventra::platform {

// Reads the CLIPBOARD selection's text without waiting: request() asks its owner to convert it
// (UTF8_STRING, then STRING as a fallback) onto a property of our window; the answer arrives as
// a SelectionNotify event on the window's connection, which the event loop offers to
// handleEvent(). A request that gets no answer within about a second gives up. Invalid UTF-8, a
// text in another format and a transfer in pieces (INCR: far longer than any name) give no text.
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
    bool usable() const;
    void convert(std::uint32_t target);
    std::optional<std::u16string> readProperty();
    void finish(std::optional<std::u16string> text);

    xcb_connection_t* connection_;
    std::uint32_t window_;
    std::uint32_t clipboard_ = 0;
    std::uint32_t utf8String_ = 0;
    std::uint32_t property_ = 0; // where owners put their answer, on our window
    bool pending_ = false;
    std::uint32_t target_ = 0; // the format asked for last
    std::uint32_t time_ = 0;
    std::uint64_t deadline_ = 0;
    std::optional<std::u16string> answer_;
};

} // namespace olventra::platform
