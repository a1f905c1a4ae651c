#pragma once

#include <cstdint>

namespace olventra::host {

// The numbers of the render summary: input and output peak, and the largest gain reduction.
//
// Gain reduction is measured per sample: for every channel and frame whose input lies above
// -60 dBFS, reduction = 20·log10(|in| / |out|) + makeup (the output floored at -240 dBFS), and
// the summary reports the largest one, or 0 when the output is never quieter than the input
// would be after makeup. The plug-in adds no latency and applies one gain to each frame, so the
// ratio of output to input is exactly that gain; adding back the makeup gain in force at the
// frame reports the reduction before makeup, as the plug-in's own meter does. The floor keeps
// zero crossings and silence out.
class LevelMeter
{
public:
    static constexpr double inputFloor = 0.001;  // -60 dBFS
    static constexpr double outputFloor = 1e-12; // -240 dBFS

    // `makeupDb`: the makeup gain the plug-in applied to this frame.
    void add(double input, double output, double makeupDb = 0.0);

    double inputPeak() const { return inputPeak_; }
    double outputPeak() const { return outputPeak_; }
    // dB, never negative.
    double largestReduction() const { return largestReduction_; }
    // Output samples that are NaN or infinite: they hold no level, so the peaks leave them out.
    std::int64_t nonFiniteOutputs() const { return nonFiniteOutputs_; }

private:
    double inputPeak_ = 0.0;
    double outputPeak_ = 0.0;
    double largestReduction_ = 0.0;
    std::int64_t nonFiniteOutputs_ = 0;
};

} // namespace olventra::host
