#pragma once

#include "platform/triple_buffer.h"
#include "telemetry/packet.h"

#include <cstdint>

namespace olventra::vst3::visual {

// Hands the newest packet from the audio thread to the message thread without waiting.
class Mailbox
{
public:
    struct Slot {
        std::uint64_t stream = 0;
        Packet packet{};
    };

    // Writer only.
    void post(std::uint64_t stream, const Packet& packet) noexcept
    {
        Slot& slot = buffer_.writerSlot();
        slot.stream = stream;
        slot.packet = packet;
        buffer_.publish();
    }

    // Reader only: the newest slot posted since the last take, or null when nothing new came.
    const Slot* take() noexcept { return buffer_.takeNewest() ? &buffer_.readerSlot() : nullptr; }

private:
    TripleBuffer<Slot> buffer_;
};

} // namespace olventra::vst3::visual
