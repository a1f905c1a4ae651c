#pragma once

#include "params/settings.h"
#include "platform/triple_buffer.h"

#include <cstdint>

namespace olventra::vst3 {

// Settings with the sequence number of the state they derive from (0 = empty slot).
struct SettingsSlot {
    Settings values{};
    std::uint64_t sequence = 0;
};

// Settings crossing between a host thread and the audio thread without waiting on either side.
class SettingsHandOver
{
public:
    // Writer: its own slot, to fill before publish().
    SettingsSlot& writerSlot() { return buffer_.writerSlot(); }

    // Writer: makes the filled slot the newest one.
    void publish() { buffer_.publish(); }

    void publish(const Settings& values, std::uint64_t sequence)
    {
        SettingsSlot& slot = writerSlot();
        slot.values = values;
        slot.sequence = sequence;
        publish();
    }

    // Reader: swaps in the newest slot if one was published since the last take, then returns
    // the reader's slot.
    const SettingsSlot& take()
    {
        buffer_.takeNewest();
        return buffer_.readerSlot();
    }

private:
    TripleBuffer<SettingsSlot> buffer_;
};

} // namespace olventra::vst3
