#pragma once

#include <cstddef>
#include <string>

namespace olventra::presets {

inline constexpr char32_t backspaceKey = 8;

// Appends one character (a Unicode scalar value) only when all of its UTF-16 units fit within
// `limit`, so a text never ends in half a surrogate pair. Surrogate code points and values beyond
// U+10FFFF are not characters and are ignored. True when appended.
bool appendCharacter(std::u16string& text, char32_t character, std::size_t limit);

// Removes the last character: one unit, or both units of a surrogate pair.
void removeLastCharacter(std::u16string& text);

// UTF-8 (the X clipboard's UTF8_STRING) to UTF-16; a malformed sequence gives no text at all.
bool utf8ToUtf16(std::string_view utf8, std::u16string& out);

// Latin-1 (the X clipboard's STRING fallback) to UTF-16.
std::u16string latin1ToUtf16(std::string_view latin1);

} // namespace olventra::presets
