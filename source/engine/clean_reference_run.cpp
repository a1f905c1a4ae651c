#include "engine/clean_reference.h"
#include "engine/gain_pass.h"
#include "engine/portable_math.h"

#include <algorithm>
#include <cstdint>

namespace olventra {

// Pass 2: the gain computer over the run's levels in lanes (engine/gain_pass.h); the rare levels
// the lanes do not take are computed one by one, as the step does.
void CleanReference::computeRunGains(int count, const float* thresholds, double* reductions)
{
    engine_detail::GainCurve curve;
    curve.quiet = quietLevel_;
    curve.edge = kneeEdge_;
    curve.edgeRemainder = kneeEdgeRemainder_;
    curve.half = kneeHalf_;
    curve.slope = slope_;
    curve.curvature = curvature_;
    curve.range = controls_.range;
    curve.makeup = makeupGain_;
    curve.mix = controls_.mix;
    engine_detail::GainRun run{runLevel_.data(), runChange_.data(), runGain_.data(), runMixed_.data(), count};
    // The meter's reductions come with the gains where they need no logarithm.
    const bool reductionsInPass = reductions != nullptr && controls_.mix == 1.0;
    if (reductionsInPass)
        run.reduction = reductions;
    if (thresholds != nullptr) {
        // The knee edge of each frame, as configureThreshold sets it; no level is known to be
        // quiet while the threshold moves.
        for (int i = 0; i < count; ++i) {
            const double threshold = thresholds[i];
            const double edge = threshold - kneeHalf_;
            const auto at = static_cast<std::size_t>(i);
            runEdge_[at] = edge;
            runEdgeRemainder_[at] = curveEdgeRemainder(threshold, edge, kneeHalf_);
        }
        run.edge = runEdge_.data();
        run.edgeRemainder = runEdgeRemainder_.data();
        if (slope_ != 0.0)
            curve.quiet = 0.0f;
    }
    if (!gainPass_(curve, run))
        return;
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const float level = runLevel_[at];
        if (!(level > curve.quiet) || portable::normalPositive(level))
            continue;
        const double change =
            thresholds != nullptr ? gainChangeAt(level, runEdge_[at], runEdgeRemainder_[at]) : gainChange(level);
        const double m = change != 0.0 ? portable::exp10(0.05 * change) : 1.0;
        runChange_[at] = change;
        runGain_[at] = (m * curve.makeup - 1.0) * curve.mix + 1.0;
        runMixed_[at] = (m - 1.0) * curve.mix + 1.0;
        if (reductionsInPass)
            reductions[at] = runMixed_[at] != 1.0 ? -change : 0.0;
    }
}

// Frame::reduction for each frame of the run, as updateReduction() reports it, where the mix is
// not 1 (with a mix of 1 the gain pass gives them).
void CleanReference::runReductions(double* reductions, int count) const
{
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        reductions[i] = runMixed_[at] != 1.0 ? -20.0 * portable::log10(runMixed_[at]) : 0.0;
    }
}

} // namespace olventra
