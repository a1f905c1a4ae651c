#pragma once

#include "params/settings.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace olventra::presets {

inline constexpr std::size_t maxUserPresets = 64;

// The largest bank file of any version: a version 4 header and 64 rows with 32-unit names.
inline constexpr std::size_t maxBankBytes = 8 + maxUserPresets * (98 + 2 * 32);

// The user presets of a bank, in file order.
struct UserBank {
    std::vector<Settings> values;
    std::vector<std::u16string> names;
};

// "USER 001" for position 1.
std::u16string numberedName(int position);

// True when `name` equals, ignoring case, a factory preset name or one of `userNames`.
bool nameInUse(std::u16string_view name, const std::vector<std::u16string>& userNames);

// Parses a whole bank file of the given version (1 to 4). Any fault refuses the whole file: wrong
// magic, a count above 64, a short or invalid record, duplicate names, a trailing byte.
std::optional<UserBank> parseBank(std::span<const unsigned char> bytes, int version);

// The complete version 4 file holding `bank` followed by one new preset; nullopt when a stored
// or the new preset breaks the name or value rules, or the bank would exceed 64 presets.
std::optional<std::vector<unsigned char>> buildBankImage(const UserBank& bank, const Settings& values,
                                                         std::u16string_view name);

} // namespace olventra::presets
