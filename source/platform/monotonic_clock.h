#pragma once

#include <cstdint>

namespace olventra::platform {

// Monotonic milliseconds: the steady clock in nanoseconds divided by 1,000,000, truncated.
// Processor and controller share it within one process, so stamps are comparable.
std::int64_t monotonicMilliseconds();

// Test seam: replaces the clock for the whole process (nullptr restores the real one).
// The product never calls this.
using ClockFunction = std::int64_t (*)();
void setClockForTesting(ClockFunction clock);

} // namespace olventra::platform
