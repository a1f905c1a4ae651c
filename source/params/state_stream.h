#pragma once

#include "params/settings.h"

#include "pluginterfaces/base/ibstream.h"

#include <array>
#include <cstdint>
#include <optional>

namespace olventra::vst3 {

// A four-character tag stored as one little-endian 32-bit value, so the bytes read in order.
constexpr std::uint32_t streamMagic(const char (&tag)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(tag[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(tag[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(tag[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(tag[3])) << 24;
}

// Component state: the magic, then the first 10, 11 or 12 settings values as doubles.
inline constexpr std::uint32_t componentMagicV1 = streamMagic("OLV1");
inline constexpr std::uint32_t componentMagicV2 = streamMagic("OLV2");
inline constexpr std::uint32_t componentMagicV3 = streamMagic("OLV3");

// Controller state: the magic, a slot mask (bit 0 = A, bit 1 = B), then each present slot.
inline constexpr std::uint32_t slotsMagic = streamMagic("OAB1");

// Writes settings in the oldest version that holds them without loss (84, 92 or 100 bytes).
// False for a null stream, a value outside 0..1 (nothing written) or a write that fails.
bool write(Steinberg::IBStream* stream, const Settings& settings);

// Reads any component state version; values an older version lacks take their defaults.
// False for a null stream or a rejected stream, and then `settings` is unchanged.
bool read(Steinberg::IBStream* stream, Settings& settings);

// The A/B compare slots: index 0 is A, index 1 is B.
using Slots = std::array<std::optional<Settings>, 2>;

// Writes the controller state (8, 104 or 200 bytes). False for a null stream, a slot value
// outside 0..1 (nothing written) or a write that fails.
bool writeSlots(Steinberg::IBStream* stream, const Slots& slots);

// Reads the controller state and replaces both slots only when the whole stream is valid;
// a slot whose bit is clear becomes empty. On false `slots` is unchanged.
bool readSlots(Steinberg::IBStream* stream, Slots& slots);

} // namespace olventra::vst3
