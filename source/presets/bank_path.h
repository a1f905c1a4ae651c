#pragma once

#include <filesystem>

namespace olventra::presets {

// The newest bank format; versions 1 to 3 are only read.
inline constexpr int currentBankVersion = 4;

// The folder holding the bank files, inside the per-user data folder; empty when there is none.
std::filesystem::path bankFolder();

// The bank file of a version: 1, 2 or 3 give that file, anything else the version 4 file.
// Empty when there is no per-user data folder.
std::filesystem::path presetPath(int version);

// The lock file that serialises bank rewrites between processes; it sits beside the bank.
std::filesystem::path bankLockPath();

} // namespace olventra::presets
