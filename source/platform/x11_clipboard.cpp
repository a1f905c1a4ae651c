#include "platform/x11_clipboard.h"

// Placeholder so the window layer builds while the clipboard reader is written; replaced whole.
namespace olventra::platform {

X11Clipboard::X11Clipboard(xcb_connection_t* connection, std::uint32_t window) : connection_(connection), window_(window)
{
}
void X11Clipboard::request(std::uint32_t, std::uint64_t) {}
bool X11Clipboard::pending() const { return false; }
bool X11Clipboard::handleEvent(const xcb_generic_event_t*) { return false; }
bool X11Clipboard::expired(std::uint64_t) { return false; }
void X11Clipboard::cancel() {}

} // namespace olventra::platform
