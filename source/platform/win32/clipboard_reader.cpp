#include "platform/win32/clipboard_reader.h"

#include <cstddef>

namespace olventra::platform {

ClipboardRead readClipboardText(HWND owner, std::u16string& out)
{
    if (!::OpenClipboard(owner))
        return ClipboardRead::busy;
    ClipboardRead result = ClipboardRead::noText;
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        // The block may be larger than the text, and a careless writer may leave out the NUL.
        const std::size_t units = ::GlobalSize(data) / sizeof(wchar_t);
        if (const auto* text = static_cast<const wchar_t*>(::GlobalLock(data))) {
            std::size_t length = 0;
            while (length < units && text[length] != L'\0')
                ++length;
            out.assign(reinterpret_cast<const char16_t*>(text), length);
            ::GlobalUnlock(data);
            result = ClipboardRead::text;
        }
    }
    ::CloseClipboard();
    return result;
}

} // namespace olventra::platform
