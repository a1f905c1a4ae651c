#pragma once

#include "params/settings.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace olventra::vst3 {

// Settings with the sequence number of the state they derive from (0 = empty slot).
struct SettingsSlot {
    Settings values{};
    std::uint64_t sequence = 0;
};

// Lock-free triple buffer for one writer thread and one reader thread. The writer fills its own
// slot and swaps it into the middle; the reader swaps the middle for its own slot only when the
// middle is fresh. Neither side ever waits, and each always sees a complete slot.
class SettingsHandOver {
public:
    // Writer: its own slot, to fill before publish().
    SettingsSlot& writerSlot() { return slots_[writer_]; }

    // Writer: makes the filled slot the newest one.
    void publish()
    {
        const std::uint32_t old = control_.exchange(writer_ | freshBit, std::memory_order_seq_cst);
        writer_ = old & indexMask;
    }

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
        if ((control_.load(std::memory_order_seq_cst) & freshBit) != 0) {
            const std::uint32_t old = control_.exchange(reader_, std::memory_order_seq_cst);
            reader_ = old & indexMask;
        }
        return slots_[reader_];
    }

private:
    static constexpr std::uint32_t indexMask = 3;
    static constexpr std::uint32_t freshBit = 4;

    std::array<SettingsSlot, 3> slots_{};
    std::atomic<std::uint32_t> control_{2}; // the middle slot, nothing fresh
    std::uint32_t writer_ = 1;              // touched by the writer thread only
    std::uint32_t reader_ = 0;              // touched by the reader thread only
};

} // namespace olventra::vst3
