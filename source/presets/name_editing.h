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

} // namespace olventra::presets
