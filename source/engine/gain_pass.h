#pragma once

// The gain computer over a run of detector levels (the second pass of block rendering), in lanes:
// four frames at a time on SSE2, which every x86-64 machine has (each double vector two
// registers), four where the processor offers AVX2 and eight where it offers AVX-512. Every form
// performs, lane by lane, exactly the scalar kernels' operations in the same order, and the engine
// builds without contraction (no FMA on any path), so all give the same bits as the per-frame step
// on every machine.

namespace olventra::engine_detail {

// The static curve, makeup and mix as the configured engine holds them.
struct GainCurve {
    float quiet = 0.0f; // levels up to this give no gain change; infinite for ratio 1
    double edge = 0.0;  // knee lower edge, rounded, and its rounding error
    double edgeRemainder = 0.0;
    double half = 0.0; // knee half-width
    double slope = 0.0;
    double curvature = 0.0;
    double range = 0.0;
    double makeup = 1.0;
    double mix = 1.0;
};

// Per frame: the gain change in dB, the output gain (with makeup and mix) and the mixed gain
// before makeup. Levels the lanes do not take (positive but subnormal) get no values and make the
// pass return true; the caller computes those frames one by one.
struct GainRun {
    const float* level = nullptr;
    double* change = nullptr;
    double* gain = nullptr;
    double* mixed = nullptr;
    int count = 0;
    // Per frame while the threshold ramps, else null and the curve's edge holds for every frame.
    const double* edge = nullptr;
    const double* edgeRemainder = nullptr;
    // When set (only with a mix of 1), each frame's reduction for the meter: -change where the
    // mixed gain is not 1, else 0.
    double* reduction = nullptr;
};

using GainPass = bool (*)(const GainCurve& curve, const GainRun& run);

bool gainPassSse2(const GainCurve& curve, const GainRun& run);
// Only where avx2Available() says so.
bool gainPassAvx2(const GainCurve& curve, const GainRun& run);
bool avx2Available();
// Eight lanes, only where avx512Available() says so.
bool gainPassAvx512(const GainCurve& curve, const GainRun& run);
bool avx512Available();

// The widest pass this machine runs.
GainPass fastestGainPass();

} // namespace olventra::engine_detail
