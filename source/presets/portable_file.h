#pragma once

#include "params/settings.h"
#include "presets/bank_store.h"
#include "presets/row.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace olventra::presets {

// A portable preset file: "OLVP", version 1 and value count 12 (16 bits each, little-endian),
// then exactly one row.
inline constexpr std::size_t portableHeaderBytes = 8;
inline constexpr std::size_t maxPortableBytes = portableHeaderBytes + rowBytes(maxNameLength);

// The extension the file chooser suggests and export adds when the user typed none.
inline constexpr std::string_view portableExt = "opreset";

// The complete file for one preset; nullopt when the name or a value breaks the row rules.
std::optional<std::vector<unsigned char>> portableFileImage(const Settings& values, std::u16string_view name);

// The preset of a complete portable file; nullopt for any fault, a trailing byte included.
std::optional<Row> parsePortableFile(std::span<const unsigned char> bytes);

// `path` with ".opreset" added when its file name has no extension.
std::filesystem::path withPortableExtension(const std::filesystem::path& path);

// Writes a new file at `path` (never replacing one) and returns the status sentence.
std::string_view exportPresetFile(const std::filesystem::path& path, const Settings& values, std::u16string_view name);

// The preset of the portable file at `path`, validated completely; nullopt for any fault.
std::optional<Row> readPortableFile(const std::filesystem::path& path);

// Validates the file at `path` completely, then appends its preset to the bank through `store`.
BankOutcome importPresetFile(BankStore& store, const std::filesystem::path& path);

} // namespace olventra::presets
