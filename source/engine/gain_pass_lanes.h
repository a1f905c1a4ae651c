#pragma once

// The gain pass for a lane count, included by one source file per instruction set. Everything
// here has internal linkage, so no function built for AVX2 can stand in for an SSE2 one at link
// time.

#include "engine/gain_pass.h"
#include "engine/lane_vectors.h"
#include "engine/portable_math.h"

#include <cstdint>
#include <cstring>

namespace olventra::engine_detail {
namespace {

using lanes::broadcast;
using lanes::reinterpret;

// Makes this file's instances of the shared math templates its own (see portable_math.h): the
// SSE2 and AVX2 passes both use four-lane vectors, which the two pass in different registers.
struct ThisInstructionSet {};

template <int Lanes>
struct LaneTypes {
    typedef double Doubles __attribute__((vector_size(8 * Lanes)));
    typedef float Floats __attribute__((vector_size(4 * Lanes)));
    typedef std::int32_t Ints __attribute__((vector_size(4 * Lanes)));
    typedef std::uint32_t Bits __attribute__((vector_size(4 * Lanes)));
    typedef std::int64_t Longs __attribute__((vector_size(8 * Lanes)));
};

template <typename Vector, typename Value>
Vector gather(const Value* table, const std::int32_t (&index)[sizeof(Vector) / sizeof(Value)])
{
    Value lanes[sizeof(Vector) / sizeof(Value)];
    for (std::size_t l = 0; l < sizeof(Vector) / sizeof(Value); ++l)
        lanes[l] = table[index[l]];
    Vector v;
    std::memcpy(&v, lanes, sizeof v);
    return v;
}

// `lanes` values from source; a short tail repeats its first value in the lanes beyond. Whole
// vectors are loaded in one piece: lanes written one by one and read back as a vector would stall.
template <typename Vector, typename Value>
Vector load(const Value* source, int lanes)
{
    Vector v;
    if (lanes * sizeof(Value) == sizeof v) {
        std::memcpy(&v, source, sizeof v);
        return v;
    }
    for (std::size_t l = 0; l < sizeof v / sizeof(Value); ++l)
        v[l] = source[static_cast<int>(l) < lanes ? l : 0];
    return v;
}

// The first `lanes` lanes of v.
template <typename Vector>
void store(double* target, Vector v, int lanes)
{
    if (lanes * sizeof(double) == sizeof v) {
        std::memcpy(target, &v, sizeof v);
        return;
    }
    for (int l = 0; l < lanes; ++l)
        target[l] = v[l];
}

template <int Lanes>
bool gainPassLanes(const GainCurve& givenCurve, const GainRun& givenRun)
{
    // Local copies: the stores below go through byte copies, which could otherwise alias them and
    // make the loops reload every field.
    const GainCurve curve = givenCurve;
    const GainRun run = givenRun;
    using T = LaneTypes<Lanes>;
    using Doubles = typename T::Doubles;
    using Floats = typename T::Floats;
    using Ints = typename T::Ints;
    using Bits = typename T::Bits;
    using Longs = typename T::Longs;
    using namespace portable::detail;

    const Floats quiet = broadcast<Floats>(curve.quiet);
    const Doubles zero{};
    const Doubles one = broadcast<Doubles>(1.0);
    const double full = 2.0 * curve.half;
    const double kneeFloor = curve.slope * curve.half;
    const double rangeFloor = -curve.range;
    constexpr double stepsPerUnit = 32.0 * kLog2Of10;
    // Every lane of a value, made once here: built inside the loops they cost a chain of lane
    // inserts per group of frames.
    const Bits oneBits = broadcast<Bits>(0x3f800000u);
    const Doubles edgeLanes = broadcast<Doubles>(curve.edge);
    const Doubles edgeRemainderLanes = broadcast<Doubles>(curve.edgeRemainder);
    const Doubles kneeFloorLanes = broadcast<Doubles>(kneeFloor);
    const Doubles rangeFloorLanes = broadcast<Doubles>(rangeFloor);
    Ints unusual{};
    // The gain change of the frames from i, as CleanReference::gainChange.
    const auto curveAt = [&](int i, int lanes) [[gnu::always_inline]] {
        const Floats level = load<Floats>(run.level + i, lanes);
        const Bits bits = reinterpret<Bits>(level);

        // The float logarithm (portable::log10fNormal) on every lane; other levels take 1.
        const Ints loud = level > quiet;
        const Ints normal = (bits - 0x00800000u) < 0x7f000000u;
        unusual |= loud & ~normal;
        const Bits safe = normal ? bits : oneBits;
        const Bits slice = (safe >> 16) & 127u;
        const Ints upper = slice >= 53u; // -1 where the slice uses m / 2
        const Ints exponent = reinterpret<Ints>(safe >> 23) - 127 - upper;
        const Longs mantissaBits = __builtin_convertvector(safe & 0x007fffffu, Longs) << 29;
        const Longs exponentBits = __builtin_convertvector(1023 + upper, Longs) << 52;
        const Doubles m = reinterpret<Doubles>(mantissaBits | exponentBits); // exactly the float mantissa, halved
        std::int32_t index[Lanes];
        std::memcpy(index, &slice, sizeof index);
        const Doubles log10s = log10Reduced<Doubles, ThisInstructionSet>(m, __builtin_convertvector(exponent, Doubles),
                                                                         gather<Doubles>(kLogInverse, index),
                                                                         gather<Doubles>(kLogOfCentre, index));
        const Floats log10f = __builtin_convertvector(log10s, Floats);
        const Doubles levelDb = __builtin_convertvector(log10f * 20.0f, Doubles);

        const Doubles edge = run.edge != nullptr ? load<Doubles>(run.edge + i, lanes) : edgeLanes;
        const Doubles edgeRemainder =
            run.edge != nullptr ? load<Doubles>(run.edgeRemainder + i, lanes) : edgeRemainderLanes;
        const Doubles overshoot = (levelDb - edge) - edgeRemainder;
        const Doubles squared = curve.curvature * overshoot * overshoot;
        const Doubles inKnee = kneeFloor < squared ? squared : kneeFloorLanes;
        const Doubles aboveKnee = (overshoot - curve.half) * curve.slope;
        Doubles change = overshoot >= full ? aboveKnee : inKnee;
        change = overshoot > 0.0 ? change : zero;
        change = change < rangeFloor ? rangeFloorLanes : change;
        change = __builtin_convertvector(loud, Longs) != 0 ? change : zero;
        store(run.change + i, change, lanes);
    };

    // 10^(change / 20), as portable::exp10Moderate, and the gains of the frames from i.
    const auto powerAt = [&](int i, int lanes) [[gnu::always_inline]] {
        const Doubles change = load<Doubles>(run.change + i, lanes);
        std::int32_t index[Lanes];

        const Doubles x = change * 0.05;
        Doubles scaled = x * stepsPerUnit;
        scaled = scaled < 0.0 ? scaled - 0.5 : scaled + 0.5;
        const Ints steps = __builtin_convertvector(scaled, Ints); // truncates, as the scalar cast
        const Ints step = steps & 31;
        std::memcpy(index, &step, sizeof index);
        const Longs powerBits = __builtin_convertvector((steps >> 5) + 1023, Longs) << 52;
        const Doubles power = exp10Mantissa<Doubles, ThisInstructionSet>(x, __builtin_convertvector(steps, Doubles),
                                                                         gather<Doubles>(kExp2Table, index)) *
                              reinterpret<Doubles>(powerBits);
        const Doubles gainFactor = change != 0.0 ? power : one;

        const Doubles gain = (gainFactor * curve.makeup - 1.0) * curve.mix + 1.0;
        const Doubles mixed = (gainFactor - 1.0) * curve.mix + 1.0;
        store(run.gain + i, gain, lanes);
        store(run.mixed + i, mixed, lanes);
        if (run.reduction != nullptr)
            store(run.reduction + i, mixed != 1.0 ? -change : zero, lanes);
    };

    // Whole groups of lanes, then the rest; the power in a loop of its own: two short loop bodies
    // let the processor overlap more frames than one long one.
    const int whole = run.count / Lanes * Lanes;
    for (int i = 0; i < whole; i += Lanes)
        curveAt(i, Lanes);
    if (whole < run.count)
        curveAt(whole, run.count - whole);
    for (int i = 0; i < whole; i += Lanes)
        powerAt(i, Lanes);
    if (whole < run.count)
        powerAt(whole, run.count - whole);
    bool any = false;
    for (int l = 0; l < Lanes; ++l)
        any |= unusual[l] != 0;
    return any;
}

} // namespace
} // namespace olventra::engine_detail
