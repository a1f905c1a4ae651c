#pragma once

#include <cmath>

namespace olventra::vst3 {

// std::round's result (halves away from zero) on every platform. mingw-w64's round adds one half
// and floors, so there 0.49999999999999994 becomes 1; the fraction x - trunc(x) is exact, so this
// compares the true distance.
inline double roundHalfAway(double x)
{
    const double whole = std::trunc(x);
    return std::fabs(x - whole) >= 0.5 ? whole + std::copysign(1.0, x) : whole;
}

} // namespace olventra::vst3
