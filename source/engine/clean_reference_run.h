#pragma once

// Block rendering of CleanReference: a run of frames in two passes. The detector is recursive and
// runs frame by frame; the gain computer is not, and runs over the whole run at once in lanes
// (engine/gain_pass.h). Every output bit equals what step() gives frame by frame. Included by
// engine/clean_reference.h; include that header.

#include "engine/clean_reference_step.h"
#include "engine/portable_math.h"

#include <algorithm>
#include <limits>

#include <emmintrin.h>

namespace olventra {

namespace engine_detail {

// The follower's step for runs of frames: both directions are computed and a mask picks one
// instead of a branch, since a noisy signal rises and falls at random. Each direction is the
// follower's own formula.
class RunFollower
{
public:
    explicit RunFollower(const brim::core::PeakEnvelopeFollower& f)
        : attackCoefficient_(_mm_set_sd(f.attackCoefficient())),
          releaseCoefficient_(_mm_set_sd(f.releaseCoefficient())), attackPole_(_mm_set_sd(f.attackPole())),
          releasePole_(f.releasePole()), envelope_(_mm_set_sd(f.envelope()))
    {}

    // One frame's linked peak in; the Clean level out.
    float step(float peak)
    {
        if (peak == 0.0f) { // silence: the envelope decays without input
            double decayed = _mm_cvtsd_f64(envelope_) * releasePole_;
            if (decayed < kFloatMin)
                decayed = 0.0;
            envelope_ = _mm_set_sd(decayed);
        } else {
            const __m128d x = _mm_set_sd(static_cast<double>(peak));
            const __m128d rising = _mm_cmpgt_sd(x, envelope_);
            const __m128d up = _mm_add_sd(_mm_mul_sd(x, attackCoefficient_), _mm_mul_sd(envelope_, attackPole_));
            const __m128d down =
                _mm_add_sd(_mm_mul_sd(x, releaseCoefficient_), _mm_mul_sd(envelope_, _mm_set_sd(releasePole_)));
            envelope_ = _mm_or_pd(_mm_and_pd(rising, up), _mm_andnot_pd(rising, down));
        }
        return static_cast<float>(_mm_cvtsd_f64(envelope_));
    }

    double envelope() const { return _mm_cvtsd_f64(envelope_); }

private:
    __m128d attackCoefficient_, releaseCoefficient_, attackPole_;
    double releasePole_;
    __m128d envelope_;
};

} // namespace engine_detail

// Pass 1 for the plain Clean detector (no key low cut, no Level style): the linked peaks of the
// run, then the follower over them.
template <typename Sample>
inline void CleanReference::detectCleanRun(const Sample* inLeft, const Sample* inRight, int count)
{
    using engine_detail::rectify;
    for (int i = 0; i < count; ++i) {
        const float left = rectify(static_cast<double>(inLeft[i]));
        const float right = rectify(static_cast<double>(inRight[i]));
        runLevel_[static_cast<std::size_t>(i)] = left < right ? right : left; // std::max
    }
    // The peaks vectorize; the follower is recursive and goes frame by frame.
    engine_detail::RunFollower follower(follower_);
    for (int i = 0; i < count; ++i)
        runLevel_[static_cast<std::size_t>(i)] = follower.step(runLevel_[static_cast<std::size_t>(i)]);
    endRun(follower, count);
}

// Pass 1 with the key low cut fully faded in and settled at its cutoff (keyFilterSettled()): each
// frame filters both channels, and nothing else of the key path changes but the refresh countdown.
template <typename Sample>
inline void CleanReference::detectFilteredRun(const Sample* inLeft, const Sample* inRight, int count)
{
    // Both channels in the two lanes of one register, each lane doing the scalar steps'
    // operations (sanitise, the filter, rectify) in their order, with selects instead of branches.
    // The follower runs in the same loop: the filters and the follower are recursive, and one
    // loop lets them overlap.
    const KeyFilterTaps& t = filterTaps_;
    const __m128d high = _mm_set1_pd(t.high);
    const __m128d highBand = _mm_set1_pd(t.highBand);
    const __m128d bandDrive = _mm_set1_pd(t.bandDrive);
    const __m128d bandKeep = _mm_set1_pd(t.bandKeep);
    const __m128d lowDrive = _mm_set1_pd(t.lowDrive);
    const __m128d lowBand = _mm_set1_pd(t.lowBand);
    const __m128d magnitudeBits = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffll));
    const __m128d signBit = _mm_set1_pd(-0.0);
    const __m128d floatMax = _mm_set1_pd(engine_detail::kFloatMax);
    const __m128d floatMin = _mm_set1_pd(engine_detail::kFloatMin);
    const __m128d doubleMax = _mm_set1_pd(std::numeric_limits<double>::max());
    const __m128d infinity = _mm_set1_pd(std::numeric_limits<double>::infinity());
    const __m128d zero = _mm_setzero_pd();
    __m128d s1 = _mm_set_pd(keyRight_.s1, keyLeft_.s1);
    __m128d s2 = _mm_set_pd(keyRight_.s2, keyLeft_.s2);
    engine_detail::RunFollower follower(follower_);
    for (int i = 0; i < count; ++i) {
        // sanitise(): beyond float range clamps to it, not finite gives 0. A float sample is
        // within float range exactly when it is finite.
        const __m128d raw = _mm_set_pd(static_cast<double>(inRight[i]), static_cast<double>(inLeft[i]));
        const __m128d rawMagnitude = _mm_and_pd(raw, magnitudeBits);
        const __m128d inRange = _mm_cmple_pd(rawMagnitude, floatMax);
        __m128d x = _mm_and_pd(inRange, raw);
        if constexpr (sizeof(Sample) > sizeof(float)) {
            const __m128d limit =
                _mm_and_pd(_mm_cmple_pd(rawMagnitude, doubleMax), _mm_or_pd(_mm_and_pd(raw, signBit), floatMax));
            x = _mm_or_pd(x, _mm_andnot_pd(inRange, limit));
        }
        __m128d hp;
        if (_mm_movemask_pd(_mm_cmpeq_pd(x, zero)) != 0) {
            // Silence may flush a channel's states: the scalar filter decides.
            KeyChannel left{_mm_cvtsd_f64(s1), _mm_cvtsd_f64(s2)};
            KeyChannel right{_mm_cvtsd_f64(_mm_unpackhi_pd(s1, s1)), _mm_cvtsd_f64(_mm_unpackhi_pd(s2, s2))};
            const double hpLeft = keyFilter(left, _mm_cvtsd_f64(x));
            const double hpRight = keyFilter(right, _mm_cvtsd_f64(_mm_unpackhi_pd(x, x)));
            hp = _mm_set_pd(hpRight, hpLeft);
            s1 = _mm_set_pd(right.s1, left.s1);
            s2 = _mm_set_pd(right.s2, left.s2);
        } else {
            const __m128d d = _mm_sub_pd(x, s2);
            hp = _mm_mul_pd(high, _mm_sub_pd(d, _mm_mul_pd(highBand, s1)));
            const __m128d band = _mm_add_pd(_mm_mul_pd(bandDrive, d), _mm_mul_pd(bandKeep, s1));
            s2 = _mm_add_pd(_mm_add_pd(s2, _mm_mul_pd(lowBand, s1)), _mm_mul_pd(lowDrive, d));
            s1 = band;
        }
        // rectify() and the link: rounding to float keeps order, so the larger magnitude rounds to
        // the larger float, and the larger double gives std::max of the floats.
        const __m128d magnitude = _mm_and_pd(hp, magnitudeBits);
        const __m128d counts = _mm_and_pd(_mm_cmpge_pd(magnitude, floatMin), _mm_cmpneq_pd(magnitude, infinity));
        const __m128d level = _mm_and_pd(counts, _mm_min_pd(magnitude, floatMax));
        const __m128d linked = _mm_max_sd(level, _mm_unpackhi_pd(level, level));
        runLevel_[static_cast<std::size_t>(i)] = follower.step(static_cast<float>(_mm_cvtsd_f64(linked)));
    }
    keyLeft_ = {_mm_cvtsd_f64(s1), _mm_cvtsd_f64(s2)};
    keyRight_ = {_mm_cvtsd_f64(_mm_unpackhi_pd(s1, s1)), _mm_cvtsd_f64(_mm_unpackhi_pd(s2, s2))};
    // The countdown runs from 15 down to 0 and starts again at 15.
    constexpr std::int32_t period = kFilterRefreshFrames + 1;
    refreshCountdown_ = count <= refreshCountdown_ ? refreshCountdown_ - count
                                                   : kFilterRefreshFrames - (count - refreshCountdown_ - 1) % period;
    endRun(follower, count);
}

inline void CleanReference::endRun(const engine_detail::RunFollower& follower, int count)
{
    follower_.setEnvelope(follower.envelope());
    if (count > 0)
        cleanLevel_ = runLevel_[static_cast<std::size_t>(count - 1)];
}

template <typename Sample>
void CleanReference::renderRun(const Sample* inLeft, const Sample* inRight, Sample* outLeft, Sample* outRight,
                               int count, double* reductions)
{
    renderRunAt(inLeft, inRight, outLeft, outRight, count, nullptr, reductions);
}

template <typename Sample>
void CleanReference::renderThresholdRun(const Sample* inLeft, const Sample* inRight, Sample* outLeft, Sample* outRight,
                                        int count, const float* thresholds, double* reductions)
{
    renderRunAt(inLeft, inRight, outLeft, outRight, count, thresholds, reductions);
    if (count > 0)
        configureThreshold(thresholds[count - 1]);
}

template <typename Sample>
void CleanReference::renderRunAt(const Sample* inLeft, const Sample* inRight, Sample* outLeft, Sample* outRight,
                                 int count, const float* thresholds, double* reductions)
{
    const bool passThrough = !processing_;
    if (!passThrough) {
        if (!keyPathOn_ && !levelPathOn_) {
            detectCleanRun(inLeft, inRight, count);
        } else if (!levelPathOn_ && keyFilterSettled()) {
            detectFilteredRun(inLeft, inRight, count);
        } else {
            for (int i = 0; i < count; ++i)
                runLevel_[static_cast<std::size_t>(i)] =
                    detect(static_cast<double>(inLeft[i]), static_cast<double>(inRight[i]));
        }
    }
    if (passThrough || controls_.mix == 0.0) {
        for (int i = 0; i < count; ++i) {
            outLeft[i] = inLeft[i];
            outRight[i] = inRight[i];
        }
        if (reductions != nullptr)
            std::fill(reductions, reductions + count, 0.0);
        return;
    }

    computeRunGains(count, thresholds, reductions);
    for (int i = 0; i < count; ++i) {
        const double h = runGain_[static_cast<std::size_t>(i)];
        const Sample left = inLeft[i];
        const Sample right = inRight[i];
        const auto scaledLeft = static_cast<Sample>(static_cast<double>(left) * h);
        const auto scaledRight = static_cast<Sample>(static_cast<double>(right) * h);
        // A gain of exactly 1 leaves the input as it is.
        outLeft[i] = h == 1.0 ? left : scaledLeft;
        outRight[i] = h == 1.0 ? right : scaledRight;
    }
    if (reductions != nullptr && controls_.mix != 1.0)
        runReductions(reductions, count);
}

} // namespace olventra
