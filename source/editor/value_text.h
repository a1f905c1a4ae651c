#pragma once

#include <string>

namespace olventra::vst3::editor {

// The dial position of a normalized value: logarithmic for Ratio, Attack and Release, so that
// the musically busy low end gets most of the sweep; linear for the others.
double dialPosition(int parameter, double value);

// The text in the middle of a dial ("-18.0 dB", "4.0:1", "OFF"), independent of the locale.
std::string valueText(int parameter, double value);

// UTF-16 text (the parameter table's and the factory presets') as UTF-8; a lone surrogate
// becomes U+FFFD.
std::string utf8(const char16_t* text);

// The parameter's name as the dial shows it.
std::string parameterName(int parameter);

} // namespace olventra::vst3::editor
