#include "presets/bank_file.h"

#include "params/normalized_value.h"
#include "presets/factory_presets.h"
#include "presets/name_case.h"
#include "presets/row.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <sstream>

namespace olventra::presets {
namespace {

constexpr std::size_t headerBytes = 8;

std::uint32_t readLittleEndian32(const unsigned char* bytes)
{
    return bytes[0] | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

double readDouble(const unsigned char* bytes)
{
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | bytes[i];
    return std::bit_cast<double>(bits);
}

// Versions 1 to 3 store 10, 11 or 12 doubles and no name.
std::size_t storedValueCount(int version)
{
    return static_cast<std::size_t>(version) + 9;
}

bool parseUnnamedRecords(std::span<const unsigned char> records, std::uint32_t count, int version, UserBank& bank)
{
    const std::size_t recordBytes = 8 * storedValueCount(version);
    if (records.size() != count * recordBytes)
        return false;
    for (std::uint32_t p = 1; p <= count; ++p) {
        Settings values = defaultSettings;
        const unsigned char* record = records.data() + (p - 1) * recordBytes;
        for (std::size_t i = 0; i < storedValueCount(version); ++i)
            values[i] = readDouble(record + 8 * i);
        if (!std::all_of(values.begin(), values.end(), isValidNormalized))
            return false;
        bank.values.push_back(values);
        bank.names.push_back(numberedName(static_cast<int>(p)));
    }
    return true;
}

bool parseRows(std::span<const unsigned char> records, std::uint32_t count, UserBank& bank)
{
    std::istringstream in(std::string(records.begin(), records.end()));
    for (std::uint32_t p = 1; p <= count; ++p) {
        Row row;
        if (!readRow(in, row) || nameInUse(row.name, bank.names))
            return false;
        bank.values.push_back(row.values);
        bank.names.push_back(std::move(row.name));
    }
    return in.peek() == std::char_traits<char>::eof() && !in.bad();
}

} // namespace

std::u16string numberedName(int position)
{
    char text[24];
    std::snprintf(text, sizeof text, "USER %03d", position);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

bool nameInUse(std::u16string_view name, const std::vector<std::u16string>& userNames)
{
    const auto same = [name](std::u16string_view other) { return sameNameIgnoringCase(name, other); };
    return std::any_of(factoryPresets.begin(), factoryPresets.end(),
                       [&](const FactoryPreset& p) { return same(p.name); }) ||
           std::any_of(userNames.begin(), userNames.end(), same);
}

std::optional<UserBank> parseBank(std::span<const unsigned char> bytes, int version)
{
    if (version < 1 || version > 4 || bytes.size() < headerBytes)
        return std::nullopt;
    const unsigned char expectedMagic[4] = {'O', 'P', 'B', static_cast<unsigned char>('0' + version)};
    if (!std::equal(expectedMagic, expectedMagic + 4, bytes.begin()))
        return std::nullopt;
    const std::uint32_t count = readLittleEndian32(bytes.data() + 4);
    if (count > maxUserPresets)
        return std::nullopt;

    UserBank bank;
    bank.values.reserve(count);
    bank.names.reserve(count);
    const auto records = bytes.subspan(headerBytes);
    const bool ok = version == 4 ? parseRows(records, count, bank) : parseUnnamedRecords(records, count, version, bank);
    if (!ok)
        return std::nullopt;
    return bank;
}

std::optional<std::vector<unsigned char>> buildBankImage(const UserBank& bank, const Settings& values,
                                                         std::u16string_view name)
{
    if (bank.values.size() != bank.names.size() || bank.values.size() >= maxUserPresets)
        return std::nullopt;
    const auto count = static_cast<std::uint32_t>(bank.values.size() + 1);

    std::ostringstream out;
    out.write("OPB4", 4);
    for (int i = 0; i < 4; ++i)
        out.put(static_cast<char>((count >> (8 * i)) & 0xFF));
    for (std::size_t i = 0; i < bank.values.size(); ++i) {
        if (!writeRow(out, bank.values[i], bank.names[i]))
            return std::nullopt;
    }
    if (!writeRow(out, values, name))
        return std::nullopt;
    const std::string text = out.str();
    return std::vector<unsigned char>(text.begin(), text.end());
}

} // namespace olventra::presets
