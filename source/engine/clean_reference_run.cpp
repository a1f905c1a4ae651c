#include "engine/clean_reference.h"
#include "engine/gain_pass.h"
#include "engine/portable_math.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace olventra {

// The follower over the run's linked peaks (in runLevel_, replaced by the Clean levels). The
// direction changes at random on a noisy signal, so both directions are computed and the step
// picks one by a mask instead of a branch; each is the follower's own formula.
void CleanReference::followRun(int count)
{
    const double attackCoefficient = follower_.attackCoefficient();
    const double releaseCoefficient = follower_.releaseCoefficient();
    const double attackPole = follower_.attackPole();
    const double releasePole = follower_.releasePole();
    // The follower's two forms of the same filter; the pole form keeps precision for short times.
    const bool attackByPole = attackCoefficient > 0.5;
    const bool releaseByPole = releaseCoefficient > 0.5;
    __m128d envelope = _mm_set_sd(follower_.envelope());
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const float peak = runLevel_[at];
        if (peak == 0.0f) { // silence: the envelope decays without input
            double decayed = _mm_cvtsd_f64(envelope) * releasePole;
            if (decayed < engine_detail::kFloatMin)
                decayed = 0.0;
            envelope = _mm_set_sd(decayed);
        } else {
            const __m128d x = _mm_set_sd(static_cast<double>(peak));
            const __m128d difference = _mm_sub_sd(x, envelope);
            const __m128d rising = _mm_cmpgt_sd(x, envelope);
            const __m128d up = attackByPole
                                   ? _mm_sub_sd(x, _mm_mul_sd(difference, _mm_set_sd(attackPole)))
                                   : _mm_add_sd(envelope, _mm_mul_sd(difference, _mm_set_sd(attackCoefficient)));
            const __m128d down = releaseByPole
                                     ? _mm_sub_sd(x, _mm_mul_sd(difference, _mm_set_sd(releasePole)))
                                     : _mm_add_sd(envelope, _mm_mul_sd(difference, _mm_set_sd(releaseCoefficient)));
            envelope = _mm_or_pd(_mm_and_pd(rising, up), _mm_andnot_pd(rising, down));
        }
        runLevel_[at] = static_cast<float>(_mm_cvtsd_f64(envelope));
    }
    follower_.setEnvelope(_mm_cvtsd_f64(envelope));
    if (count > 0)
        cleanLevel_ = runLevel_[static_cast<std::size_t>(count - 1)];
}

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
