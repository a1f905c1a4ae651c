#include "presets/row.h"

#include "params/normalized_value.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace olventra::presets {
namespace {

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Controls and the invisible direction overrides would let a name hide or reorder its own text.
bool isForbiddenUnit(char16_t unit)
{
    return unit <= 0x001F                         // C0 controls
           || (unit >= 0x007F && unit <= 0x009F)  // DEL and C1 controls
           || (unit >= 0x202A && unit <= 0x202E)  // embeddings and overrides
           || (unit >= 0x2066 && unit <= 0x2069); // isolates
}

double doubleFromLittleEndian(const unsigned char* bytes)
{
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | bytes[i];
    return std::bit_cast<double>(bits);
}

void doubleToLittleEndian(double value, unsigned char* bytes)
{
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<unsigned char>(bits & 0xFF);
        bits >>= 8;
    }
}

// Reads exactly `count` bytes; false when the stream ends first.
bool readBytes(std::istream& in, unsigned char* bytes, std::size_t count)
{
    in.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(in.gcount()) == count;
}

bool readRowUnchecked(std::istream& in, Row& out)
{
    unsigned char bytes[rowBytes(maxNameLength)];
    if (!readBytes(in, bytes, rowValueBytes))
        return false;

    Row row;
    for (std::size_t i = 0; i < row.values.size(); ++i) {
        const double value = doubleFromLittleEndian(bytes + 8 * i);
        if (!isValidNormalized(value))
            return false;
        row.values[i] = value;
    }

    unsigned char lengthBytes[2];
    if (!readBytes(in, lengthBytes, 2))
        return false;
    const std::size_t length = lengthBytes[0] | (std::size_t{lengthBytes[1]} << 8);
    if (length < 1 || length > maxNameLength)
        return false;

    unsigned char* nameBytes = bytes + rowHeaderBytes;
    if (!readBytes(in, nameBytes, 2 * length))
        return false;
    row.name.resize(length);
    for (std::size_t i = 0; i < length; ++i)
        row.name[i] = static_cast<char16_t>(nameBytes[2 * i] | (nameBytes[2 * i + 1] << 8));
    if (!validName(row.name))
        return false;

    out.values = row.values;
    out.name.swap(row.name);
    return true;
}

} // namespace

bool validName(std::u16string_view name)
{
    if (name.empty() || name.size() > maxNameLength)
        return false;
    if (name.front() == u' ' || name.back() == u' ')
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i];
        if (isHighSurrogate(unit)) {
            if (i + 1 == name.size() || !isLowSurrogate(name[i + 1]))
                return false;
            ++i; // the pair's low half
            continue;
        }
        if (isLowSurrogate(unit) || isForbiddenUnit(unit))
            return false;
    }
    return true;
}

bool readRow(std::istream& in, Row& out)
{
    try {
        return readRowUnchecked(in, out);
    } catch (...) {
        // A stream set to throw, or no memory for the name: the row is refused like a short one.
        return false;
    }
}

bool writeRow(std::ostream& out, const Settings& values, std::u16string_view name)
{
    if (!validName(name) || !std::all_of(values.begin(), values.end(), isValidNormalized))
        return false;

    // Assemble the whole row first so a refused row never leaves a partial record behind.
    unsigned char bytes[rowBytes(maxNameLength)];
    for (std::size_t i = 0; i < values.size(); ++i)
        doubleToLittleEndian(values[i], bytes + 8 * i);
    bytes[rowValueBytes] = static_cast<unsigned char>(name.size());
    bytes[rowValueBytes + 1] = 0;
    unsigned char* nameBytes = bytes + rowHeaderBytes;
    for (std::size_t i = 0; i < name.size(); ++i) {
        nameBytes[2 * i] = static_cast<unsigned char>(name[i] & 0xFF);
        nameBytes[2 * i + 1] = static_cast<unsigned char>(name[i] >> 8);
    }

    try {
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(rowBytes(name.size())));
        return !out.fail() && !out.bad();
    } catch (...) {
        return false;
    }
}

} // namespace olventra::presets
