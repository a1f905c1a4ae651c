#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace olventra::vst3::visual {

// Extremes of one time bin: signed linear amplitudes (1.0 = full scale) and the largest gain
// reduction in dB. A signal not recorded in the bin keeps both of its fields at 0.
struct Bin {
    float inLow = 0.0f;
    float inHigh = 0.0f;
    float outLow = 0.0f;
    float outHigh = 0.0f;
    float keyLow = 0.0f;
    float keyHigh = 0.0f;
    float reduction = 0.0f;
};

inline constexpr std::size_t binCount = 192;

// One second of history as it crosses from processor to controller, copied byte for byte.
struct Packet {
    std::array<Bin, binCount> bins{}; // oldest first
    std::uint64_t sequence = 0;       // 1 for the first packet of a processor, 0 names no packet
    std::int64_t stamp = 0;           // sending time, monotonic milliseconds
    std::uint8_t keyed = 0;           // the side-chain key was in use
    std::uint8_t engaged = 0;         // the processor was not bypassed
    std::uint8_t idle = 0;            // sent only because the keep-alive interval elapsed
    std::uint8_t padding[5]{};
};

inline constexpr std::size_t packetBytes = 5400;

// The layout is a wire format: pin it down.
static_assert(std::endian::native == std::endian::little, "packets are copied as little-endian bytes");
static_assert(std::is_trivially_copyable_v<Packet>);
static_assert(sizeof(Bin) == 28);
static_assert(offsetof(Bin, inLow) == 0 && offsetof(Bin, inHigh) == 4 && offsetof(Bin, outLow) == 8 &&
              offsetof(Bin, outHigh) == 12 && offsetof(Bin, keyLow) == 16 && offsetof(Bin, keyHigh) == 20 &&
              offsetof(Bin, reduction) == 24);
static_assert(sizeof(Packet) == packetBytes);
static_assert(offsetof(Packet, bins) == 0 && offsetof(Packet, sequence) == 5376 && offsetof(Packet, stamp) == 5384 &&
              offsetof(Packet, keyed) == 5392 && offsetof(Packet, engaged) == 5393 && offsetof(Packet, idle) == 5394 &&
              offsetof(Packet, padding) == 5395);

} // namespace olventra::vst3::visual
