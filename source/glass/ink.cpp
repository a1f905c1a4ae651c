#include "glass/ink.h"

#include <algorithm>
#include <cmath>

namespace ruroz::vivored_control {

namespace {

std::int32_t blend(std::int32_t a, std::int32_t b, double f)
{
    return static_cast<std::int32_t>(std::lround(std::lerp(static_cast<double>(a), static_cast<double>(b), f)));
}

std::int32_t channel(std::int32_t value)
{
    return std::clamp(value, 0, 255);
}

} // namespace

Ink mix(Ink a, Ink b, double f)
{
    if (!(f > 0.0)) // NaN as well
        f = 0.0;
    f = std::min(f, 1.0);
    return {blend(a.r, b.r, f), blend(a.g, b.g, f), blend(a.b, b.b, f)};
}

Ink spectral(double x)
{
    if (!std::isfinite(x))
        x = 0.0;
    const double k = std::floor(x);
    const double f = x - k;
    // k modulo 8, kept non-negative so that negative x wraps the same way.
    const auto index = static_cast<std::size_t>(k - 8.0 * std::floor(k / 8.0)) & 7u;
    return mix(rainbow[index], rainbow[(index + 1) & 7u], f);
}

double teeth(double x)
{
    if (!(x > teethAt.front())) // below the first sample, or NaN
        return teethTable.front();
    if (x >= teethAt.back())
        return teethTable.back();
    const auto upper = static_cast<std::size_t>(std::upper_bound(teethAt.begin(), teethAt.end(), x) - teethAt.begin());
    const std::size_t lower = upper - 1;
    const double f = (x - teethAt[lower]) / (teethAt[upper] - teethAt[lower]);
    return std::lerp(teethTable[lower], teethTable[upper], f);
}

std::uint32_t opaque(Ink ink)
{
    return 0xFF000000u | (static_cast<std::uint32_t>(channel(ink.r)) << 16) |
           (static_cast<std::uint32_t>(channel(ink.g)) << 8) | static_cast<std::uint32_t>(channel(ink.b));
}

} // namespace ruroz::vivored_control
