#pragma once

#include <string>
#include <string_view>

namespace olventra::platform {

// UTF-8 (the X clipboard's UTF8_STRING) to UTF-16. A malformed sequence (a stray or missing
// continuation byte, an overlong form, a surrogate, a value beyond U+10FFFF) gives no text at all:
// `out` is then unchanged.
bool utf8ToUtf16(std::string_view utf8, std::u16string& out);

// Latin-1 (the X clipboard's STRING fallback) to UTF-16.
std::u16string latin1ToUtf16(std::string_view latin1);

} // namespace olventra::platform
