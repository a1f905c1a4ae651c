#pragma once

// Helpers for code written with the compiler's vector types, for the sources built once per
// instruction set. Internal linkage, as everything those sources include: no copy built for a
// wider instruction set can stand in for the baseline one at link time.

#include <cstddef>
#include <cstring>

namespace olventra::lanes {
namespace {

// The same bits as another type of the same size.
template <typename To, typename From>
To reinterpret(From v)
{
    static_assert(sizeof(To) == sizeof(From));
    To t;
    std::memcpy(&t, &v, sizeof t);
    return t;
}

// Every lane x. (Adding x to a zero vector would turn -0 into +0.)
template <typename Vector, typename Value>
Vector broadcast(Value x)
{
    Vector v{};
    for (std::size_t l = 0; l < sizeof v / sizeof(Value); ++l)
        v[l] = x;
    return v;
}

} // namespace
} // namespace olventra::lanes
