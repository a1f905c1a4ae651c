#include "engine/clean_reference.h"
#include "engine/portable_math.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace olventra {

namespace {

// Two lanes of doubles: SSE2, which every x86-64 machine has, so every machine runs the same
// instructions. Each lane performs exactly the scalar kernels' operations in the same order
// (the engine builds without contraction), so a lane's result is the scalar result bit for bit.
using Doubles = double __attribute__((vector_size(16)));
using Longs = std::int64_t __attribute__((vector_size(16)));

// The scalar part of the float logarithm for one level: the mantissa, exponent and table slice.
struct LogSlice {
    double m;
    double n;
    std::uint32_t j;
};

LogSlice logSlice(float x)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const std::uint32_t j = (bits >> 16) & 127u;
    const bool upper = j >= 53;
    const int e = static_cast<int>(bits >> 23) - 127 + (upper ? 1 : 0);
    const double m =
        static_cast<double>(std::bit_cast<float>((bits & 0x007fffffu) | 0x3f800000u)) * (upper ? 0.5 : 1.0);
    return {m, static_cast<double>(e), j};
}

// 20 log10 of two normal positive floats, each rounded to float as the scalar step does.
Doubles levelsInDb(float first, float second)
{
    using namespace portable::detail;
    const LogSlice a = logSlice(first);
    const LogSlice b = logSlice(second);
    const Doubles log10s =
        log10Reduced(Doubles{a.m, b.m}, Doubles{a.n, b.n}, Doubles{kLogInverse[a.j], kLogInverse[b.j]},
                     Doubles{kLogOfCentre[a.j], kLogOfCentre[b.j]});
    return Doubles{static_cast<double>(20.0f * static_cast<float>(log10s[0])),
                   static_cast<double>(20.0f * static_cast<float>(log10s[1]))};
}

// 10^x for two x in [-300, 300], as portable::exp10Moderate.
Doubles exp10Pair(Doubles x)
{
    using namespace portable::detail;
    constexpr double stepsPerUnit = 32.0 * kLog2Of10;
    Doubles scaled = x * stepsPerUnit;
    scaled = scaled < 0.0 ? scaled - 0.5 : scaled + 0.5;
    const Longs steps = __builtin_convertvector(scaled, Longs); // truncates, as the scalar cast
    const Doubles n = __builtin_convertvector(steps, Doubles);
    const Doubles table{kExp2Table[steps[0] & 31], kExp2Table[steps[1] & 31]};
    const Longs exponent = ((steps >> 5) + 1023) << 52;
    Doubles power;
    std::memcpy(&power, &exponent, sizeof power);
    return exp10Mantissa(x, n, table) * power;
}

Doubles larger(Doubles a, Doubles b)
{
    return a < b ? b : a; // std::max(a, b) lane by lane
}

} // namespace

// Pass 2: the gain computer over the run's levels, as gainChange() and updateGain() compute it,
// two frames at a time and with selects instead of branches. Levels the branch-free logarithm
// does not take (subnormal) are rare and redone one by one afterwards.
void CleanReference::computeRunGains(int count)
{
    const float quiet = quietLevel_;
    const Doubles edge = Doubles{} + kneeEdge_;
    const Doubles remainder = Doubles{} + kneeEdgeRemainder_;
    const Doubles half = Doubles{} + kneeHalf_;
    const Doubles full = Doubles{} + 2.0 * kneeHalf_;
    const Doubles slope = Doubles{} + slope_;
    const Doubles curvature = Doubles{} + curvature_;
    const Doubles kneeFloor = Doubles{} + slope_ * kneeHalf_;
    const Doubles rangeFloor = Doubles{} - controls_.range;
    const double makeup = makeupGain_;
    const double mix = controls_.mix;
    const Doubles zero{};
    const Doubles one = zero + 1.0;
    bool unusual = false;
    // An odd count leaves a last frame; its lane twin repeats it.
    for (int i = 0; i < count; i += 2) {
        const auto at = static_cast<std::size_t>(i);
        const float first = runLevel_[at];
        const float second = i + 1 < count ? runLevel_[at + 1] : first;
        const bool normalFirst = portable::normalPositive(first);
        const bool normalSecond = portable::normalPositive(second);
        const Longs loud{first > quiet ? -1 : 0, second > quiet ? -1 : 0}; // quiet: >= 0, infinite for ratio 1
        unusual |= (first > quiet && !normalFirst) || (second > quiet && !normalSecond);
        const Doubles levelDb = levelsInDb(normalFirst ? first : 1.0f, normalSecond ? second : 1.0f);
        const Doubles overshoot = (levelDb - edge) - remainder;
        const Doubles inKnee = larger(kneeFloor, curvature * overshoot * overshoot);
        const Doubles aboveKnee = (overshoot - half) * slope;
        Doubles change = overshoot >= full ? aboveKnee : inKnee;
        change = overshoot > 0.0 ? change : zero;
        change = larger(change, rangeFloor);
        change = loud != 0 ? change : zero;
        const Doubles power = exp10Pair(change * 0.05);
        const Doubles m = change != 0.0 ? power : one;
        const Doubles gain = (m * makeup - 1.0) * mix + 1.0;
        const Doubles mixed = (m - 1.0) * mix + 1.0;
        runChange_[at] = change[0];
        runGain_[at] = gain[0];
        runMixed_[at] = mixed[0];
        if (i + 1 < count) {
            runChange_[at + 1] = change[1];
            runGain_[at + 1] = gain[1];
            runMixed_[at + 1] = mixed[1];
        }
    }
    if (!unusual)
        return;
    const double makeupGain = makeupGain_;
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const float level = runLevel_[at];
        if (!(level > quiet) || portable::normalPositive(level))
            continue;
        const double change = gainChange(level);
        const double m = change != 0.0 ? portable::exp10(0.05 * change) : 1.0;
        runChange_[at] = change;
        runGain_[at] = (m * makeupGain - 1.0) * mix + 1.0;
        runMixed_[at] = (m - 1.0) * mix + 1.0;
    }
}

// Frame::reduction for each frame of the run, as updateReduction() reports it.
void CleanReference::runReductions(double* reductions, int count) const
{
    if (controls_.mix == 1.0) {
        for (int i = 0; i < count; ++i) {
            const auto at = static_cast<std::size_t>(i);
            reductions[i] = runMixed_[at] != 1.0 ? -runChange_[at] : 0.0;
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        reductions[i] = runMixed_[at] != 1.0 ? -20.0 * portable::log10(runMixed_[at]) : 0.0;
    }
}

} // namespace olventra
