#pragma once

#include <string_view>

// The fixed status-line sentences of the preset operations, in UTF-8 as the status line shows
// them. The editor's table of texts refers to these.
namespace olventra::presets::status {

inline constexpr std::string_view storageUnavailableOrFull = "Preset storage unavailable, unreadable or full";
inline constexpr std::string_view storageUnavailable = "Preset storage unavailable or unreadable";
inline constexpr std::string_view invalidName = "Enter a valid preset name";
inline constexpr std::string_view nameInUse = "That preset name is already in use";
inline constexpr std::string_view settingsUnsaveable = "Current settings cannot be saved";
inline constexpr std::string_view notSaved = "Preset could not be saved";
inline constexpr std::string_view saved = "Preset saved";

inline constexpr std::string_view pasteTooLong = "Paste a single name, up to 32 characters";
inline constexpr std::string_view pasteInvalid = "Paste a valid single-line preset name";

inline constexpr std::string_view pickerFailed = "Preset file picker could not open";
inline constexpr std::string_view exported = "Preset exported";
inline constexpr std::string_view exportFailed = "Export failed: choose a new writable file";
inline constexpr std::string_view notExported = "Preset could not be exported";
inline constexpr std::string_view invalidFile = "Invalid OLVENTRA preset file";
inline constexpr std::string_view notImported = "Preset could not be imported";
inline constexpr std::string_view imported = "Preset imported. Select its row to load it.";

} // namespace olventra::presets::status

// The file chooser's window titles.
namespace olventra::presets::chooser_title {

inline constexpr std::string_view exportPreset = "Export OLVENTRA preset to a new file";
inline constexpr std::string_view importPreset = "Import OLVENTRA preset";

} // namespace olventra::presets::chooser_title

// The file chooser's file type, for portable preset files.
namespace olventra::presets::chooser_filter {

inline constexpr std::string_view presetLabel = "OLVENTRA preset (*.opreset)";

} // namespace olventra::presets::chooser_filter
