#include "params/state_stream.h"

#include "params/normalized_value.h"

#include "base/source/fstreamer.h"

#include <algorithm>

namespace olventra::vst3 {
namespace {

constexpr int version1Count = 10;
constexpr int version2Count = 11;
constexpr int version3Count = parameterCount;
constexpr std::uint32_t slotABit = 1;
constexpr std::uint32_t slotBBit = 2;

bool allValid(const Settings& settings)
{
    return std::all_of(settings.begin(), settings.end(), isValidNormalized);
}

int valueCountFor(std::uint32_t magic)
{
    switch (magic) {
    case componentMagicV1:
        return version1Count;
    case componentMagicV2:
        return version2Count;
    case componentMagicV3:
        return version3Count;
    default:
        return 0;
    }
}

// Reads `count` values over the defaults; false on a short stream or any value outside 0..1.
bool readValues(Steinberg::IBStreamer& in, int count, Settings& out)
{
    Settings values = defaultSettings;
    for (int i = 0; i < count; ++i) {
        double value = 0.0;
        if (!in.readDouble(value) || !isValidNormalized(value))
            return false;
        values[i] = value;
    }
    out = values;
    return true;
}

bool writeValues(Steinberg::IBStreamer& out, const Settings& settings, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!out.writeDouble(settings[i]))
            return false;
    }
    return true;
}

} // namespace

bool write(Steinberg::IBStream* stream, const Settings& settings)
{
    if (stream == nullptr || !allValid(settings))
        return false;

    std::uint32_t magic = componentMagicV1;
    int count = version1Count;
    if (settings[kStyle] > 0.0) {
        magic = componentMagicV3;
        count = version3Count;
    } else if (settings[kKeyLowCut] > 0.0) {
        magic = componentMagicV2;
        count = version2Count;
    }

    Steinberg::IBStreamer out(stream, kLittleEndian);
    return out.writeInt32u(magic) && writeValues(out, settings, count);
}

bool read(Steinberg::IBStream* stream, Settings& settings)
{
    if (stream == nullptr)
        return false;
    Steinberg::IBStreamer in(stream, kLittleEndian);
    std::uint32_t magic = 0;
    if (!in.readInt32u(magic))
        return false;
    const int count = valueCountFor(magic);
    return count > 0 && readValues(in, count, settings);
}

bool writeSlots(Steinberg::IBStream* stream, const Slots& slots)
{
    if (stream == nullptr)
        return false;
    for (const auto& slot : slots) {
        if (slot && !allValid(*slot))
            return false;
    }

    const std::uint32_t mask = (slots[0] ? slotABit : 0u) | (slots[1] ? slotBBit : 0u);
    Steinberg::IBStreamer out(stream, kLittleEndian);
    if (!out.writeInt32u(slotsMagic) || !out.writeInt32u(mask))
        return false;
    for (const auto& slot : slots) {
        if (slot && !writeValues(out, *slot, parameterCount))
            return false;
    }
    return true;
}

bool readSlots(Steinberg::IBStream* stream, Slots& slots)
{
    if (stream == nullptr)
        return false;
    Steinberg::IBStreamer in(stream, kLittleEndian);
    std::uint32_t magic = 0;
    std::uint32_t mask = 0;
    if (!in.readInt32u(magic) || !in.readInt32u(mask))
        return false;
    if (magic != slotsMagic || mask > (slotABit | slotBBit))
        return false;

    Slots incoming;
    const std::uint32_t bits[2] = {slotABit, slotBBit};
    for (std::size_t i = 0; i < incoming.size(); ++i) {
        if ((mask & bits[i]) == 0)
            continue;
        Settings values{};
        if (!readValues(in, parameterCount, values))
            return false;
        incoming[i] = values;
    }
    slots = incoming;
    return true;
}

} // namespace olventra::vst3
