#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace olventra::vst3::editor {

// The text in the middle of a dial ("-18.0 dB", "4.0:1", "OFF"), independent of the locale.
std::string valueText(int parameter, double value);

// The same text as hosts show it in their controls and automation lanes: the numbers as on the
// dials, the words as the host's own switches write them ("Off"/"On", "Clean"/"Level").
std::string hostValueText(int parameter, double value);

// A value text read back, as typed into a host or shown by it: a decimal number ("." or ",") with
// the parameter's unit or none, or one of the parameter's words (dial or host, any case). The
// plain value in the parameter's unit, not limited to its range; empty for any other text.
std::optional<double> plainValueOfText(int parameter, std::string_view text);

// UTF-16 text (the parameter table's and the factory presets') as UTF-8; a lone surrogate
// becomes U+FFFD.
std::string utf8(const char16_t* text);

// The parameter's name as the dial shows it.
std::string parameterName(int parameter);

} // namespace olventra::vst3::editor
