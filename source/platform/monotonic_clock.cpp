/*
 * Supplies a millisecond time stamp from the steady clock, or from a process-wide replacement
 * function when one is installed.
 */
#include "platform/monotonic_clock.h"

#include <atomic>
#include <chrono>

namespace olventra::platform {
namespace {

std::atomic<ClockFunction> substitute{nullptr};

} // namespace

std::int64_t monotonicMilliseconds()
{
    if (ClockFunction clock = substitute.load(std::memory_order_acquire))
        return clock();
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 1000000;
}

void setClockForTesting(ClockFunction clock)
{
    // Pairs with the acquire load above, so a caller that sees the new function also sees what was
    // written before it.
    substitute.store(clock, std::memory_order_release);
}

} // namespace olventra::platform
