#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace olventra::platform {

// Reads one integer setting from the contents of an XSETTINGS manager's "_XSETTINGS_SETTINGS"
// property. Empty when the setting is absent, not an integer, or the data is malformed.
std::optional<std::int32_t> xsettingsInteger(std::span<const std::uint8_t> data, std::string_view name);

} // namespace olventra::platform
