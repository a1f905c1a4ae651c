#include "glass/number_format.h"

#include <array>
#include <charconv>
#include <cmath>

namespace olventra::glass {

std::string fixed(double value, int decimals)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // 309 digits before the point at most, plus sign, point and the decimals.
    std::array<char, 400> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    if (error != std::errc{})
        return {};
    return {buffer.data(), end};
}

std::string integer(long long value)
{
    std::array<char, 24> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc{})
        return {};
    return {buffer.data(), end};
}

} // namespace olventra::glass
