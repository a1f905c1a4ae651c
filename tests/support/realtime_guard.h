#pragma once

#include <cstdint>
#include <ostream>

namespace olventra::test {

// What one thread did while a guard was armed on it.
struct RealtimeCounts {
    std::uint64_t allocations = 0;   // malloc, calloc, realloc, aligned allocations, operator new
    std::uint64_t deallocations = 0; // free or operator delete of a non-null pointer
    std::uint64_t locks = 0;         // mutex, read-write and spin lock acquisitions and attempts
    std::uint64_t waits = 0;         // condition-variable waits and futex waits

    bool clean() const { return allocations == 0 && deallocations == 0 && locks == 0 && waits == 0; }
};

inline std::ostream& operator<<(std::ostream& out, const RealtimeCounts& counts)
{
    return out << "allocations " << counts.allocations << ", deallocations " << counts.deallocations << ", locks "
               << counts.locks << ", waits " << counts.waits;
}

// What this build can observe. Sanitizer builds see allocations through the sanitizer's
// allocator hooks instead of replacing malloc.
struct RealtimeCoverage {
    bool allocations = false;
    bool locks = false;
    bool waits = false;
};
RealtimeCoverage realtimeCoverage();

// Counts the heap and lock traffic of the calling thread from construction until stop() or
// destruction; other threads are not counted. Guards may nest. Take the counts with stop()
// before asserting: the test framework itself allocates.
//
// The counting replaces the C allocation functions, the global operator new/delete and the
// pthread locking calls in the test executable, so the executable must export its symbols
// (the support library adds -rdynamic); a plug-in loaded later with dlopen then binds to them too.
class RealtimeGuard
{
public:
    RealtimeGuard();
    ~RealtimeGuard();

    RealtimeGuard(const RealtimeGuard&) = delete;
    RealtimeGuard& operator=(const RealtimeGuard&) = delete;

    // Counts so far; the guard stays armed.
    RealtimeCounts counts() const;

    // Disarms and returns the final counts. Later calls return the same counts.
    RealtimeCounts stop();

private:
    RealtimeCounts start_;
    RealtimeCounts final_;
    bool armed_ = true;
};

} // namespace olventra::test
