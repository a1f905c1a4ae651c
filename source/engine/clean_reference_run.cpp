#include "engine/clean_reference.h"
#include "engine/gain_pass.h"
#include "engine/portable_math.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace olventra {

// Pass 2: the gain computer over the run's levels in lanes (engine/gain_pass.h); the rare levels
// the lanes do not take are computed one by one, as the step does.
void CleanReference::computeRunGains(int count, const float* thresholds)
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
    }
}

// Frame::reduction for each frame of the run, as updateReduction() reports it.
void CleanReference::runReductions(double* reductions, int count) const
{
    if (controls_.mix == 1.0) {
        // In pairs with a select: a branch per frame mispredicts where the level crosses the knee.
        using Doubles = double __attribute__((vector_size(16)));
        int i = 0;
        for (; i + 2 <= count; i += 2) {
            Doubles mixed;
            Doubles change;
            std::memcpy(&mixed, runMixed_.data() + i, sizeof mixed);
            std::memcpy(&change, runChange_.data() + i, sizeof change);
            const Doubles reduction = mixed != 1.0 ? -change : Doubles{};
            std::memcpy(reductions + i, &reduction, sizeof reduction);
        }
        for (; i < count; ++i) {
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
