#pragma once

#include "telemetry/packet.h"

#include <cstddef>
#include <cstdint>

// What processor and controller agree on to move packets between them: message ids and
// attributes, the data-exchange queue's shape, and the time limits.
namespace olventra::vst3::visual {

inline constexpr char ask[] = "OLVENTRA.VISUAL.POLL.2";     // request, controller to processor
inline constexpr char answer[] = "OLVENTRA.VISUAL.FRAME.2"; // answer, processor to controller

namespace attribute {
inline constexpr char interest[] = "interest";
inline constexpr char ticket[] = "ticket";
inline constexpr char fallback[] = "fallback";
inline constexpr char split[] = "split";
inline constexpr char packet[] = "packet";
inline constexpr char packetA[] = "packetA";
inline constexpr char packetB[] = "packetB";
} // namespace attribute

inline constexpr std::uint32_t queueContext = 0x4F4C5656; // 'OLVV'
inline constexpr std::size_t ticketBytes = 8;
// A queue block: the stream's ticket, then the packet.
inline constexpr std::uint32_t blockBytes = ticketBytes + packetBytes;
inline constexpr std::uint32_t queueBlocks = 3;
inline constexpr std::uint32_t blockAlignment = 32;
inline constexpr std::size_t halfPacket = packetBytes / 2;

inline constexpr std::int64_t interestHold = 1500; // ms an interest request keeps capture alive
inline constexpr std::int64_t queueSilence = 200;  // ms without blocks before messages are asked for
inline constexpr std::int64_t oldestPacket = 1300; // ms a packet's stamp may lie in the past

static_assert(blockBytes == 5408 && halfPacket == 2700);

} // namespace olventra::vst3::visual
