#pragma once

#include "params/settings.h"

#include <array>
#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace olventra::presets {

// The four bytes that open a portable preset file.
inline constexpr std::array<char, 4> magic{'O', 'L', 'V', 'P'};

// Preset names hold 1 to 32 UTF-16 code units.
inline constexpr std::size_t maxNameLength = 32;

// A row on disk: 12 little-endian doubles, a 16-bit little-endian unit count, the UTF-16LE name.
inline constexpr std::size_t rowValueBytes = 8 * parameterCount;
inline constexpr std::size_t rowHeaderBytes = rowValueBytes + 2;
inline constexpr std::size_t rowBytes(std::size_t nameLength)
{
    return rowHeaderBytes + 2 * nameLength;
}

// One stored preset.
struct Row {
    Settings values{};
    std::u16string name;
};

// True when the name may be shown and stored: 1..32 units, no space at either end, no control or
// bidirectional formatting characters, surrogates only as complete pairs.
bool validName(std::u16string_view name);

// Reads one row at the stream's position. On false `out` is unchanged and the stream should be
// abandoned.
bool readRow(std::istream& in, Row& out);

// Appends one row. Invalid values or an invalid name write nothing and give false; a failing
// stream gives false too.
bool writeRow(std::ostream& out, const Settings& values, std::u16string_view name);

} // namespace olventra::presets
