#pragma once

#include <string>

namespace olventra::glass {

// Fixed-point text of a number, independent of the process's locale (hosts on GTK switch to the
// user's, which would print "-18,0"). Rounds as printf does; non-finite values print as "nan",
// "inf" or "-inf".
std::string fixed(double value, int decimals);

// Decimal text of an integer, locale-free.
std::string integer(long long value);

} // namespace olventra::glass
