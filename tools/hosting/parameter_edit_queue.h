#pragma once

#include "hosting/parameter_changes.h"

#include "pluginterfaces/vst/vsttypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace olventra::hosting {

// The parameter edits a controller reports on the UI thread, on their way to the audio thread,
// which hands them to the processor before its next block. A bounded single-producer,
// single-consumer ring: one thread pushes, one other thread reads. Neither side locks, waits or
// allocates; the storage is fixed at construction.
class ParameterEditQueue
{
public:
    struct Edit {
        Steinberg::Vst::ParamID id = 0;
        Steinberg::Vst::ParamValue value = 0.0;

        friend bool operator==(const Edit&, const Edit&) = default;
    };

    // Holds `capacity` edits (at least one).
    explicit ParameterEditQueue(std::size_t capacity = 1024);
    ParameterEditQueue(const ParameterEditQueue&) = delete;
    ParameterEditQueue& operator=(const ParameterEditQueue&) = delete;

    std::size_t capacity() const { return slots_.size(); }

    // Producer. False when the queue is full: the edit is dropped and counted, never waited for.
    bool push(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value);

    // Consumer. The oldest edit, removed; false when empty.
    bool pop(Edit& edit);

    // Consumer. Moves queued edits, oldest first, into a block's changes at sample offset 0, so a
    // later edit of the same parameter replaces an earlier one. Stops at the first edit the block
    // has no room for, which stays queued for the next block. Returns the number moved.
    std::size_t moveInto(ParameterChanges& changes);

    // Edits refused because the queue was full, since construction. Any thread.
    std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    std::vector<Edit> slots_;
    // Counters of edits ever pushed and popped; their difference is the fill. Each is written by
    // one side only, on a cache line of its own so the two threads do not contend.
    alignas(64) std::atomic<std::size_t> pushed_{0};
    alignas(64) std::atomic<std::size_t> popped_{0};
    std::atomic<std::uint64_t> dropped_{0};
};

} // namespace olventra::hosting
