#pragma once

#include <windows.h>

#include <string>

namespace olventra::platform {

enum class ClipboardRead {
    text,   // `out` holds the clipboard's text
    noText, // the clipboard holds no text
    busy,   // another window holds the clipboard open: ask again a little later
};

// The clipboard's CF_UNICODETEXT, up to its first NUL, opened for `owner`.
ClipboardRead readClipboardText(HWND owner, std::u16string& out);

} // namespace olventra::platform
