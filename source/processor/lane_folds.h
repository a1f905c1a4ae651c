#pragma once

// The folds the telemetry history runs over every rendered frame while the editor watches: the
// extremes of two channels of samples and the largest reduction. Built once per instruction set
// (SSE2 everywhere, AVX2 where the processor has it; sixteen lanes measured no faster than eight)
// and picked at load time. The extremes of a set do not depend on how many lanes find them, so
// every form gives the same result.

namespace olventra::vst3::visual {

// Lowers `low` and raises `high` to the extremes of n frames of both channels, each non-finite
// sample counting as 0. Not clamped. Where an extreme is a zero its sign depends on the order of
// the comparisons: callers that care take such stretches again one by one.
using BoundsFold = void (*)(float& low, float& high, const float* left, const float* right, int n);
// Raises `largest` to the largest of n reductions, each non-finite one counting as 0. Not clamped.
using ReductionFold = void (*)(double& largest, const double* reductions, int n);

struct LaneFolds {
    BoundsFold bounds;
    ReductionFold reduction;
};

LaneFolds laneFoldsSse2();
LaneFolds laneFoldsAvx2();

// The widest forms this machine runs.
LaneFolds fastestLaneFolds();

} // namespace olventra::vst3::visual
