#pragma once

// The folds of processor/lane_folds.h for a lane count, included by one source file per
// instruction set. Everything here has internal linkage, so no function built for a wider
// instruction set can stand in for the baseline one at link time.

#include "engine/lane_vectors.h"
#include "processor/lane_folds.h"

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace olventra::vst3::visual {
namespace {

using lanes::broadcast;
using lanes::reinterpret;

template <int Lanes>
struct FoldLanes {
    typedef float Floats __attribute__((vector_size(4 * Lanes)));
    typedef std::uint32_t FloatBits __attribute__((vector_size(4 * Lanes)));
    typedef double Doubles __attribute__((vector_size(8 * Lanes)));
    typedef std::uint64_t DoubleBits __attribute__((vector_size(8 * Lanes)));
};

// The largest finite value. (Helpers of our own rather than the standard library's inline
// functions: an unoptimised build would call those, and the linker could give the copy built for
// a wider instruction set to every caller.)
template <typename Value>
constexpr Value largestFinite()
{
    if constexpr (sizeof(Value) == sizeof(float)) {
        return FLT_MAX;
    } else {
        return DBL_MAX;
    }
}

// A sample or reduction as the folds count it: non-finite as 0.
template <typename Value>
Value finiteOrZero(Value x)
{
    return (x < 0 ? -x : x) <= largestFinite<Value>() ? x : Value{0}; // NaN fails the comparison
}

// A vector of samples, each non-finite one as 0: the magnitude is the value without its sign bit.
template <typename Vector, typename Bits, typename Value>
Vector finiteOrZero(const Value* values, Bits magnitudeMask)
{
    Vector v;
    std::memcpy(&v, values, sizeof v);
    const Vector magnitude = reinterpret<Vector>(reinterpret<Bits>(v) & magnitudeMask);
    return magnitude <= largestFinite<Value>() ? v : Vector{};
}

// The smallest and largest lane of `low` and `high`, halving the lanes each step.
template <typename Vector, typename Index>
void extremeLanes(Vector& low, Vector& high)
{
    constexpr int lanes = sizeof(Vector) / sizeof(low[0]);
    for (int step = lanes / 2; step > 0; step /= 2) {
        Index rotate;
        for (int l = 0; l < lanes; ++l)
            rotate[l] = static_cast<typename std::remove_reference_t<decltype(rotate[0])>>((l + step) % lanes);
        const Vector lowTurned = __builtin_shuffle(low, rotate);
        const Vector highTurned = __builtin_shuffle(high, rotate);
        low = lowTurned < low ? lowTurned : low;
        high = high < highTurned ? highTurned : high;
    }
}

template <int Lanes>
void foldBoundsLanes(float& low, float& high, const float* left, const float* right, int n)
{
    using Floats = typename FoldLanes<Lanes>::Floats;
    using Bits = typename FoldLanes<Lanes>::FloatBits;
    if (n < Lanes) {
        for (int k = 0; k < n; ++k) {
            const float l = finiteOrZero(left[k]);
            low = l < low ? l : low;
            high = high < l ? l : high;
            const float r = finiteOrZero(right[k]);
            low = r < low ? r : low;
            high = high < r ? r : high;
        }
        return;
    }
    const Bits magnitude = broadcast<Bits>(0x7fffffffu);
    // Left and right in lanes of their own, so that the two folds do not wait for each other.
    Floats lowLeft = broadcast<Floats>(low);
    Floats highLeft = broadcast<Floats>(high);
    Floats lowRight = lowLeft;
    Floats highRight = highLeft;
    const auto fold = [&](int k) {
        const Floats l = finiteOrZero<Floats>(left + k, magnitude);
        const Floats r = finiteOrZero<Floats>(right + k, magnitude);
        lowLeft = l < lowLeft ? l : lowLeft;
        highLeft = highLeft < l ? l : highLeft;
        lowRight = r < lowRight ? r : lowRight;
        highRight = highRight < r ? r : highRight;
    };
    for (int k = 0; k + Lanes <= n; k += Lanes)
        fold(k);
    // The last frames as one more group ending at n: frames taken twice change no extreme.
    if (n % Lanes != 0)
        fold(n - Lanes);
    lowLeft = lowRight < lowLeft ? lowRight : lowLeft;
    highLeft = highLeft < highRight ? highRight : highLeft;
    extremeLanes<Floats, Bits>(lowLeft, highLeft);
    low = lowLeft[0];
    high = highLeft[0];
}

template <int Lanes>
void foldReductionLanes(double& largest, const double* reductions, int n)
{
    constexpr int lanes = Lanes / 2; // doubles: half as many as floats in the same width
    using Doubles = typename FoldLanes<lanes>::Doubles;
    using Bits = typename FoldLanes<lanes>::DoubleBits;
    if (n < 2 * lanes) {
        for (int k = 0; k < n; ++k) {
            const double v = finiteOrZero(reductions[k]);
            largest = largest < v ? v : largest;
        }
        return;
    }
    const Bits magnitude = broadcast<Bits>(0x7fffffffffffffffull);
    Doubles first = broadcast<Doubles>(largest);
    Doubles second = first;
    const auto fold = [&](int k) {
        const Doubles r = finiteOrZero<Doubles>(reductions + k, magnitude);
        const Doubles s = finiteOrZero<Doubles>(reductions + k + lanes, magnitude);
        first = first < r ? r : first;
        second = second < s ? s : second;
    };
    for (int k = 0; k + 2 * lanes <= n; k += 2 * lanes)
        fold(k);
    if (n % (2 * lanes) != 0)
        fold(n - 2 * lanes);
    first = first < second ? second : first;
    Doubles unused = first;
    extremeLanes<Doubles, Bits>(unused, first);
    largest = first[0];
}

template <int Lanes>
LaneFolds laneFolds()
{
    return {foldBoundsLanes<Lanes>, foldReductionLanes<Lanes>};
}

} // namespace
} // namespace olventra::vst3::visual
