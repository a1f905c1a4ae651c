#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct xcb_connection_t;

namespace olventra::platform {
class X11Clipboard;
}

namespace olventra::vst3 {

// The clipboard reader on the editor window's connection. Events are passed as untyped pointers
// so that this file and the window's event loop need not agree on how xcb's event type is
// declared.
class EditorClipboard
{
public:
    EditorClipboard(xcb_connection_t* connection, std::uint32_t window);
    ~EditorClipboard();
    EditorClipboard(const EditorClipboard&) = delete;
    EditorClipboard& operator=(const EditorClipboard&) = delete;

    void request(std::uint32_t time, std::uint64_t nowMs);
    // True when `event` (an xcb_generic_event_t) finished the request; the text is in answer().
    bool offer(const void* event);
    bool expired(std::uint64_t nowMs);
    std::optional<std::u16string> answer() const;

private:
    std::unique_ptr<platform::X11Clipboard> clipboard_;
};

} // namespace olventra::vst3
