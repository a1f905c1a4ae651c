#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Small text helpers shared by the commands.
namespace olventra::host {

std::string toUtf8(std::u16string_view text);

bool equalsIgnoringCase(std::string_view a, std::string_view b);

std::string_view trim(std::string_view text);

// The whole text as a finite number, or nothing.
std::optional<double> parseNumber(std::string_view text);

// The whole text as a whole number within [minimum, maximum], or nothing.
std::optional<std::int64_t> parseInteger(std::string_view text, std::int64_t minimum, std::int64_t maximum);

// A number for people: up to `decimals` decimals, trailing zeros dropped ("-18", "0.5").
std::string formatNumber(double value, int decimals = 4);

// The text safe to print on a terminal: control characters (C0, DEL and C1) and bytes that are not
// UTF-8 become \xHH, so bytes from a file or an argument can never move the cursor or clear the
// screen. Printable UTF-8 passes unchanged.
std::string printable(std::string_view text);

// Linear level as dBFS with two decimals; "-inf" for silence.
std::string formatDecibels(double linear);

} // namespace olventra::host
