#pragma once

#include "processor/visual_packet.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace olventra::vst3::visual {

// Hands the newest packet from the audio thread to the message thread without waiting: a
// triple buffer with one writer and one reader. `middle` holds the shared slot index in bits 0-1
// and a fresh flag in bit 2.
class Mailbox {
public:
    struct Slot {
        std::uint64_t stream = 0;
        Packet packet{};
    };

    // Writer only.
    void post(std::uint64_t stream, const Packet& packet) noexcept
    {
        Slot& slot = slots[writeSlot];
        slot.stream = stream;
        slot.packet = packet;
        writeSlot = middle.exchange(writeSlot | freshBit) & indexMask;
    }

    // Reader only: the newest slot posted since the last take, or null when nothing new came.
    const Slot* take() noexcept
    {
        if ((middle.load() & freshBit) == 0)
            return nullptr;
        readSlot = middle.exchange(readSlot) & indexMask;
        return &slots[readSlot];
    }

private:
    static constexpr std::uint32_t freshBit = 4;
    static constexpr std::uint32_t indexMask = 3;
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

    std::array<Slot, 3> slots{};
    std::atomic<std::uint32_t> middle{2};
    std::uint32_t writeSlot = 1;
    std::uint32_t readSlot = 0;
};

} // namespace olventra::vst3::visual
