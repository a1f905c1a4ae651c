#include "platform/x11/x11_clipboard.h"

#include "platform/clipboard_text.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace olventra::platform {

namespace {

constexpr std::uint64_t answerTimeoutMs = 1000;
// Preset names are at most 32 UTF-16 units; more than this many bytes is certainly too long, so
// the rest of a long text is never fetched.
constexpr std::uint32_t maxFetchWords = 256;

xcb_atom_t replyAtom(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// A text cut at the fetch limit may end inside a UTF-8 sequence: drop that partial character.
std::string_view wholeUtf8Characters(std::string_view bytes)
{
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t lead = bytes.size();
    std::size_t continuations = 0;
    while (lead > 0 && continuations < 3 && (byteAt(lead - 1) & 0xC0) == 0x80) {
        --lead;
        ++continuations;
    }
    if (lead == 0)
        return bytes;
    const unsigned char first = byteAt(lead - 1);
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    return continuations + 1 < length ? bytes.substr(0, lead - 1) : bytes;
}

} // namespace

X11Clipboard::X11Clipboard(xcb_connection_t* connection, std::uint32_t window)
    : connection_(connection), window_(window)
{
    if (connection_ == nullptr)
        return;
    // All three in one round trip, once per window.
    const auto clipboard = xcb_intern_atom(connection_, 0, 9, "CLIPBOARD");
    const auto utf8 = xcb_intern_atom(connection_, 0, 11, "UTF8_STRING");
    const auto property = xcb_intern_atom(connection_, 0, 18, "OLVENTRA_CLIPBOARD");
    clipboard_ = replyAtom(connection_, clipboard);
    utf8String_ = replyAtom(connection_, utf8);
    property_ = replyAtom(connection_, property);
}

bool X11Clipboard::usable() const
{
    return connection_ != nullptr && clipboard_ != XCB_ATOM_NONE && utf8String_ != XCB_ATOM_NONE &&
           property_ != XCB_ATOM_NONE;
}

void X11Clipboard::convert(std::uint32_t target)
{
    target_ = target;
    xcb_convert_selection(connection_, window_, clipboard_, target, property_, time_);
    xcb_flush(connection_);
}

void X11Clipboard::request(std::uint32_t time, std::uint64_t nowMs)
{
    answer_.reset();
    pending_ = false;
    if (!usable())
        return;
    pending_ = true;
    time_ = time;
    deadline_ = nowMs + answerTimeoutMs;
    convert(utf8String_);
}

bool X11Clipboard::pending() const
{
    return pending_;
}

void X11Clipboard::finish(std::optional<std::u16string> text)
{
    pending_ = false;
    answer_ = std::move(text);
}

std::optional<std::u16string> X11Clipboard::readProperty()
{
    xcb_get_property_cookie_t cookie =
        xcb_get_property(connection_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, maxFetchWords);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
    if (reply == nullptr)
        return std::nullopt;
    std::optional<std::u16string> text;
    const bool bytes = reply->format == 8;
    const std::string_view data(static_cast<const char*>(xcb_get_property_value(reply)),
                                static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    // Anything else, INCR (a transfer in pieces, for texts far longer than a name) included, is
    // refused.
    if (bytes && reply->type == utf8String_) {
        std::u16string decoded;
        if (utf8ToUtf16(reply->bytes_after > 0 ? wholeUtf8Characters(data) : data, decoded))
            text = std::move(decoded);
    } else if (bytes && reply->type == XCB_ATOM_STRING) {
        text = latin1ToUtf16(data);
    }
    std::free(reply);
    return text;
}

bool X11Clipboard::handleEvent(const xcb_generic_event_t* event)
{
    if (event == nullptr || (event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
        return false;
    const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
    if (notify->requestor != window_ || notify->selection != clipboard_)
        return false;
    if (!pending_ || notify->target != target_) {
        // A late or stale answer: clear what the owner wrote, report nothing.
        if (notify->property != XCB_ATOM_NONE) {
            xcb_delete_property(connection_, window_, notify->property);
            xcb_flush(connection_);
        }
        return false;
    }
    if (notify->property == XCB_ATOM_NONE) {
        if (target_ == utf8String_) {
            // The owner refused UTF8_STRING: ask for Latin-1 text instead.
            convert(XCB_ATOM_STRING);
            return false;
        }
        finish(std::nullopt);
        return true;
    }
    finish(readProperty());
    return true;
}

bool X11Clipboard::expired(std::uint64_t nowMs)
{
    if (!pending_ || nowMs < deadline_)
        return false;
    finish(std::nullopt);
    return true;
}

void X11Clipboard::cancel()
{
    pending_ = false;
}

} // namespace olventra::platform
