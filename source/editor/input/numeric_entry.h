#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace olventra::vst3 {

// The typed value entry of a dial's menu: a self-drawn single line that takes only the digits,
// "-", "." and ",", at most 16 of them. Numbers are written and read without the process locale:
// the text shows "." whatever the host's locale, and takes "." or "," as the decimal separator
// (users in comma locales type commas).
class NumericEntry
{
public:
    static constexpr std::size_t maxLength = 16;

    // Opens the entry on parameter `param` with its current value in plain units ("%.3f"),
    // the whole text selected. Nothing opens for an unknown parameter.
    bool start(int param, double normalized);
    void close();

    // One typed character (a Unicode code point). True when the text changed; anything outside
    // the allowed characters, and every character above 0x7F, is ignored.
    bool type(char32_t character);
    // Backspace: clears a selected text, else removes the last character.
    void backspace();
    // Ctrl+A: false when no entry is open.
    bool selectAll();

    bool open() const { return param_ >= 0; }
    int param() const { return param_; }
    const std::string& text() const { return text_; }
    bool selected() const { return selected_; }

    // The normalized value the text asks for, or empty when it is not a plain decimal number
    // within the parameter's range ("Value outside the allowed range."). The entry stays as it is.
    std::optional<double> value() const;

private:
    int param_ = -1;
    std::string text_;
    bool selected_ = false;
};

// `normalized` of parameter `param` in plain units with three decimals, '.' as separator.
std::string formatPlainValue(int param, double normalized);

// Parses a plain decimal number ('.' or ',' as its one separator, optional leading '-', no
// exponent) that must fill the whole text and lie within the parameter's range, both ends
// allowed; returns it as a normalized value.
std::optional<double> parsePlainValue(int param, const std::string& text);

} // namespace olventra::vst3
