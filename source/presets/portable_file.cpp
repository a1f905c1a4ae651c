#include "presets/portable_file.h"

#include "platform/file_atomic_write.h"
#include "platform/file_bounded_read.h"
#include "presets/preset_status.h"

#include <algorithm>
#include <sstream>
#include <string>

namespace olventra::presets {
namespace {

constexpr unsigned char versionAndCount[4] = {0x01, 0x00, 0x0C, 0x00};

} // namespace

std::optional<std::vector<unsigned char>> portableFileImage(const Settings& values, std::u16string_view name)
{
    std::ostringstream out;
    out.write(magic.data(), magic.size());
    out.write(reinterpret_cast<const char*>(versionAndCount), sizeof versionAndCount);
    if (!writeRow(out, values, name))
        return std::nullopt;
    const std::string text = out.str();
    return std::vector<unsigned char>(text.begin(), text.end());
}

std::optional<Row> parsePortableFile(std::span<const unsigned char> bytes)
{
    if (bytes.size() < portableHeaderBytes ||
        !std::equal(magic.begin(), magic.end(), bytes.begin(),
                    [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; }) ||
        !std::equal(std::begin(versionAndCount), std::end(versionAndCount), bytes.begin() + 4))
        return std::nullopt;
    std::istringstream in(std::string(bytes.begin() + portableHeaderBytes, bytes.end()));
    Row row;
    if (!readRow(in, row) || in.peek() != std::char_traits<char>::eof() || in.bad())
        return std::nullopt;
    return row;
}

std::filesystem::path withPortableExtension(const std::filesystem::path& path)
{
    if (path.empty() || path.filename().has_extension())
        return path;
    std::filesystem::path out = path;
    out += ".";
    out += portableExt;
    return out;
}

std::string_view exportPresetFile(const std::filesystem::path& path, const Settings& values, std::u16string_view name)
{
    try {
        const auto image = portableFileImage(values, name);
        if (!image || !platform::writeFile(path, *image, false))
            return status::exportFailed;
        return status::exported;
    } catch (...) {
        return status::notExported;
    }
}

std::optional<Row> readPortableFile(const std::filesystem::path& path)
{
    const platform::BoundedRead file = platform::readRegularFile(path, maxPortableBytes);
    if (!file.ok)
        return std::nullopt;
    return parsePortableFile(file.bytes);
}

BankOutcome importPresetFile(BankStore& store, const std::filesystem::path& path)
{
    try {
        const std::optional<Row> row = readPortableFile(path);
        if (!row)
            return {status::invalidFile};
        return store.importPreset(*row);
    } catch (...) {
        return {status::notImported};
    }
}

} // namespace olventra::presets
