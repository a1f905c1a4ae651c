#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace olventra::glass {

// Fixed-point text of a number, independent of the process's locale (hosts on GTK switch to the
// user's, which would print "-18,0"). Rounds as printf does; non-finite values print as "nan",
// "inf" or "-inf".
std::string fixed(double value, int decimals);

// Decimal text of an integer, locale-free.
std::string integer(long long value);

// A decimal number as users type it, whatever the locale: an optional sign, digits, and at most
// one decimal separator, "." or "," (comma locales type commas). No exponent, no spaces, no
// "inf" or "nan". Empty unless the whole text is such a number within double's range.
std::optional<double> readDecimal(std::string_view text);

} // namespace olventra::glass
