#pragma once

#include <string_view>

namespace olventra::presets {

// Preset names compare without the locale: each UTF-16 unit is upper-cased on its own by a fixed
// simple mapping, so the result never depends on the user's language settings. Surrogates and
// characters whose upper case takes several characters stay as they are.
char16_t upperUnit(char16_t unit);

// Equal lengths and equal units after upper-casing; no normalisation.
bool sameNameIgnoringCase(std::u16string_view a, std::u16string_view b);

// True when `part` occurs in `text` at some offset under the same comparison (an empty part
// always occurs).
bool containsIgnoringCase(std::u16string_view text, std::u16string_view part);

} // namespace olventra::presets
