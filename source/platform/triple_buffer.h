#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace olventra {

// Lock-free triple buffer for one writer thread and one reader thread. The writer fills its own
// slot and swaps it into the middle; the reader swaps the middle for its own slot only when the
// middle is fresh. Neither side ever waits or allocates, and each always sees a complete slot.
template <typename Slot>
class TripleBuffer
{
public:
    // Writer: its own slot, to fill before publish().
    Slot& writerSlot() noexcept { return slots_[writer_]; }

    // Writer: makes the filled slot the newest one.
    void publish() noexcept
    {
        const std::uint32_t old = control_.exchange(writer_ | freshBit, std::memory_order_seq_cst);
        writer_ = old & indexMask;
    }

    // Reader: swaps in the newest slot if one was published since the last take. True when it did.
    bool takeNewest() noexcept
    {
        if ((control_.load(std::memory_order_seq_cst) & freshBit) == 0)
            return false;
        const std::uint32_t old = control_.exchange(reader_, std::memory_order_seq_cst);
        reader_ = old & indexMask;
        return true;
    }

    // Reader: its own slot, the newest taken so far.
    const Slot& readerSlot() const noexcept { return slots_[reader_]; }

private:
    // `control_` holds the middle slot's index in bits 0-1 and the fresh flag in bit 2.
    static constexpr std::uint32_t indexMask = 3;
    static constexpr std::uint32_t freshBit = 4;
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

    std::array<Slot, 3> slots_{};
    std::atomic<std::uint32_t> control_{2}; // the middle slot, nothing fresh
    std::uint32_t writer_ = 1;              // touched by the writer thread only
    std::uint32_t reader_ = 0;              // touched by the reader thread only
};

} // namespace olventra
