#pragma once

#include <string_view>

// The fixed status-line sentences of the preset operations.
namespace olventra::presets::status {

inline constexpr std::u16string_view storageUnavailableOrFull = u"Preset storage unavailable, unreadable or full";
inline constexpr std::u16string_view storageUnavailable = u"Preset storage unavailable or unreadable";
inline constexpr std::u16string_view invalidName = u"Enter a valid preset name";
inline constexpr std::u16string_view nameInUse = u"That preset name is already in use";
inline constexpr std::u16string_view settingsUnsaveable = u"Current settings cannot be saved";
inline constexpr std::u16string_view notSaved = u"Preset could not be saved";
inline constexpr std::u16string_view saved = u"Preset saved";

inline constexpr std::u16string_view pasteTooLong = u"Paste a single name, up to 32 characters";
inline constexpr std::u16string_view pasteInvalid = u"Paste a valid single-line preset name";

inline constexpr std::u16string_view pickerFailed = u"Preset file picker could not open";
inline constexpr std::u16string_view exported = u"Preset exported";
inline constexpr std::u16string_view exportFailed = u"Export failed: choose a new writable file";
inline constexpr std::u16string_view notExported = u"Preset could not be exported";
inline constexpr std::u16string_view invalidFile = u"Invalid OLVENTRA preset file";
inline constexpr std::u16string_view notImported = u"Preset could not be imported";
inline constexpr std::u16string_view imported = u"Preset imported. Select its row to load it.";

} // namespace olventra::presets::status
