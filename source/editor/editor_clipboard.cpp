/*
 * Passes requests, events and the expiry check on to the X11 clipboard reader it owns, and hands
 * back its answer. The destructor is defaulted here, not in the header, because unique_ptr can
 * only delete a complete type.
 */
#include "editor/editor_clipboard.h"

#include "platform/x11_clipboard.h"

namespace olventra::vst3 {

EditorClipboard::EditorClipboard(xcb_connection_t* connection, std::uint32_t window)
    : clipboard_(std::make_unique<platform::X11Clipboard>(connection, window))
{}

EditorClipboard::~EditorClipboard() = default;

void EditorClipboard::request(std::uint32_t time, std::uint64_t nowMs)
{
    clipboard_->request(time, nowMs);
}

bool EditorClipboard::offer(const void* event)
{
    return clipboard_->handleEvent(static_cast<const xcb_generic_event_t*>(event));
}

bool EditorClipboard::expired(std::uint64_t nowMs)
{
    return clipboard_->expired(nowMs);
}

std::optional<std::u16string> EditorClipboard::answer() const
{
    return clipboard_->answer();
}

} // namespace olventra::vst3
