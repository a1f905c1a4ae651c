#pragma once

#include "params/settings.h"
#include "support/temporary_data_home.h"

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

// Bank and row bytes built independently of the code under test.
namespace olventra::testing {

inline void appendDouble(Bytes& bytes, double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

inline void appendRow(Bytes& bytes, const Settings& values, std::u16string_view name)
{
    for (double value : values)
        appendDouble(bytes, value);
    bytes.push_back(static_cast<unsigned char>(name.size() & 0xFF));
    bytes.push_back(static_cast<unsigned char>(name.size() >> 8));
    for (char16_t unit : name) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
}

inline Bytes bankHeader(char versionDigit, std::uint32_t count)
{
    Bytes bytes{'O', 'P', 'B', static_cast<unsigned char>(versionDigit)};
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<unsigned char>(count >> (8 * i)));
    return bytes;
}

struct NamedValues {
    Settings values;
    std::u16string name;
};

inline Bytes version4Bank(const std::vector<NamedValues>& rows)
{
    Bytes bytes = bankHeader('4', static_cast<std::uint32_t>(rows.size()));
    for (const auto& row : rows)
        appendRow(bytes, row.values, row.name);
    return bytes;
}

// A settings value that differs per preset, so rows can be told apart.
inline Settings distinctSettings(int seed)
{
    Settings values = defaultSettings;
    values[0] = (seed % 1000) / 1000.0;
    values[1] = 0.125;
    return values;
}

inline std::u16string asciiName(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

} // namespace olventra::testing
