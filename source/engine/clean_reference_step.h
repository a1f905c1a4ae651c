#pragma once

// The per-frame step of CleanReference. It is defined inline so that a caller's frame loop keeps
// the engine's hot state in registers and gets the Frame without a trip through memory; the rare
// work (restarts, filter coefficient refreshes, a new gain) stays out of line. Included by
// engine/clean_reference.h; include that header, not this one.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace olventra {

namespace engine_detail {

inline constexpr double kFloatMax = 3.4028234663852886e38;          // largest finite float
inline constexpr double kFloatMin = 1.1754943508222875e-38;         // smallest normal float
inline constexpr double kFilterFlushLevel = 3.645561009778199e-304; // 2^-1008

// One-pole step of y towards v; a coefficient of exactly 1 jumps.
inline void follow(double& y, double v, double coefficient)
{
    if (coefficient == 1.0)
        y = v;
    else
        y = y + (v - y) * coefficient;
}

// Detector samples are kept finite and within float range before they reach the key filter.
inline double sanitise(double x)
{
    if (std::fabs(x) <= kFloatMax)
        return x;
    if (!std::isfinite(x))
        return 0.0;
    return x > 0.0 ? kFloatMax : -kFloatMax;
}

// Magnitude as the detector sees it: silence below the float normal range or when not finite,
// clamped to the largest float above it. Written with selects, so block rendering's loops over a
// run of samples vectorize.
inline float rectify(double x)
{
    const double magnitude = std::fabs(x);
    const auto clamped = static_cast<float>(magnitude > kFloatMax ? kFloatMax : magnitude);
    const bool counts = magnitude >= kFloatMin && magnitude != std::numeric_limits<double>::infinity();
    return counts ? clamped : 0.0f; // NaN fails both comparisons
}

inline void flushBelowFloatMin(double& value)
{
    if (value < kFloatMin)
        value = 0.0;
}

} // namespace engine_detail

// Topology-preserving state-variable high-pass, Q = 1/sqrt 2. Silence with settled states
// flushes them so denormals never build up.
//
// With d = x - s2 the filter's band and low outputs are bp = a1 (g d + s1) and lp = s2 + g bp,
// so its steps expand to
//   hp  = x - lp - k bp       = a1 (d - (g + k) s1)
//   s1' = 2 bp - s1           = 2 a1 g d + (2 a1 - 1) s1
//   s2' = 2 lp - s2           = (s2 + 2 g a1 s1) + 2 g g a1 d
// which is the same filter with a state update three operations deep instead of eight: the
// recursion is what bounds a run's speed.
inline double CleanReference::keyFilter(KeyChannel& ch, double x) const
{
    if (x == 0.0 && std::fabs(ch.s1) <= engine_detail::kFilterFlushLevel &&
        std::fabs(ch.s2) <= engine_detail::kFilterFlushLevel) {
        ch = {};
        return 0.0;
    }
    const KeyFilterTaps& t = filterTaps_;
    const double d = x - ch.s2;
    const double hp = t.high * (d - t.highBand * ch.s1);
    const double s1 = t.bandDrive * d + t.bandKeep * ch.s1;
    ch.s2 = (ch.s2 + t.lowBand * ch.s1) + t.lowDrive * d;
    ch.s1 = s1;
    return hp;
}

// Key low cut on the detector signal (dL, dR). Once the filter is off and faded out the signal
// goes on untouched, neither filtered nor sanitised.
inline void CleanReference::applyKeyLowCut(double& dL, double& dR)
{
    using engine_detail::sanitise;
    const double cutoff = controls_.keyLowCut;
    if (cutoff > 0.0) {
        dL = sanitise(dL);
        dR = sanitise(dR);
        if (!keyFilterActive_) {
            activateKeyFilter(dL, dR);
            keyCutoff_ = cutoff;
        }
        if (keyBlend_ != 1.0) { // a completed fade-in stays at exactly 1
            keyBlend_ = keyBlend_ + (1.0 - keyBlend_) * k5_;
            if (1.0 - keyBlend_ < 1e-6)
                keyBlend_ = 1.0;
        }
    } else if (keyBlend_ < 1e-6) {
        keyFilterActive_ = false;
        keyBlend_ = 0.0;
        keyPathOn_ = false;
        return;
    } else {
        dL = sanitise(dL);
        dR = sanitise(dR);
        if (!keyFilterActive_)
            activateKeyFilter(dL, dR);
        keyBlend_ = keyBlend_ * (1.0 - k5_);
    }
    // While fading out the cutoff holds where it was.
    const double target = cutoff > 0.0 ? cutoff : keyCutoff_;
    keyCutoff_ = keyCutoff_ + (target - keyCutoff_) * k5_;
    if (refreshCountdown_ > 0)
        --refreshCountdown_;
    else
        reconsiderKeyFilterCoefficients();
    const double hpL = keyFilter(keyLeft_, dL);
    const double hpR = keyFilter(keyRight_, dR);
    if (keyBlend_ == 1.0) {
        // Fully faded in: lerp would give hp itself or a zero of the other sign, and only the
        // magnitude is used from here on.
        dL = hpL;
        dR = hpR;
    } else {
        dL = std::lerp(dL, hpL, keyBlend_);
        dR = std::lerp(dR, hpR, keyBlend_);
    }
}

// Level detector and the style cross-fade: returns the detector level that drives the gain.
inline float CleanReference::levelDetector(float peak, float cleanLevel)
{
    using engine_detail::flushBelowFloatMin;
    using engine_detail::follow;
    const double x = peak;
    float levelValue = 0.0f;
    if (!(x == 0.0 && fast_ == 0.0 && slow_ == 0.0 && sustain_ == 0.0)) {
        const double t = levelReference_;
        const double overshoot = x > t ? (x - t) / (t + x) : 0.0;
        follow(sustain_, overshoot, overshoot > sustain_ ? coefficient210_ : coefficient1250_);
        follow(fast_, x, x > fast_ ? attackCoefficient_ : releaseCoefficient_);
        follow(slow_, x, x > slow_ ? attackCoefficient_ : longReleaseCoefficient_);
        if (x == 0.0) {
            flushBelowFloatMin(fast_);
            flushBelowFloatMin(slow_);
            flushBelowFloatMin(sustain_);
        }
        levelValue = static_cast<float>(std::lerp(fast_, slow_, 0.82 * sustain_));
    }
    if (styleBlend_ == 1.0 && controls_.levelStyle)
        return levelValue; // the cross-fade has ended and stays at exactly 1
    const double target = controls_.levelStyle ? 1.0 : 0.0;
    const double blend = styleBlend_ + (target - styleBlend_) * k10_;
    if (blend < 1e-6) {
        styleBlend_ = 0.0;
        levelPathOn_ = controls_.levelStyle;
        return cleanLevel;
    }
    if (blend > 0.999999) {
        styleBlend_ = 1.0;
        return levelValue;
    }
    styleBlend_ = blend;
    return std::lerp(cleanLevel, levelValue, static_cast<float>(blend));
}

// Stages 2 to 5 on the detector signal (dL, dR): the level that drives the gain computer.
[[gnu::always_inline]] inline float CleanReference::detect(double dL, double dR)
{
    // Stage 2: key low cut on the detector signal only.
    if (keyPathOn_)
        applyKeyLowCut(dL, dR);

    // Stage 3: rectify and link.
    const float peak = std::max(engine_detail::rectify(dL), engine_detail::rectify(dR));

    // Stage 4: Clean detector.
    if (peak == 0.0f) {
        double envelope = follower_.envelope() * follower_.releasePole();
        if (envelope < engine_detail::kFloatMin)
            envelope = 0.0;
        follower_.setEnvelope(envelope);
    } else {
        follower_.step(peak);
    }
    float level = static_cast<float>(follower_.envelope());
    cleanLevel_ = level;

    // Stage 5: Level detector; frozen while Clean is selected and the cross-fade has ended.
    if (levelPathOn_) {
        refreshThresholdGain(); // the Level reference follows the threshold
        level = levelDetector(peak, level);
    }
    return level;
}

[[gnu::always_inline]] inline Frame CleanReference::step(Stereo input, Key key, bool meter)
{
    Frame frame;
    frame.out = input;

    // Stage 1: detector source, or pass-through.
    double dL = input.left;
    double dR = input.right;
    if (controls_.externalKey) {
        frame.keyReady = key.present;
        if (!processing_)
            return frame;
        if (!key.present) {
            // A missing key drops any held reduction so the key's return starts from zero.
            if (keyFilterActive_ || cleanLevel_ > 0.0f)
                restartDetector();
            else
                follower_.setEnvelope(0.0);
            return frame;
        }
        dL = key.left;
        dR = key.right;
    } else if (!processing_) {
        return frame;
    }

    float level = detect(dL, dR);
    frame.detector = level;

    // Stage 6: gain computer and output. Makeup acts on the wet path only.
    if (controls_.mix == 0.0)
        return frame;
    if (std::bit_cast<std::uint32_t>(level) != gainMemo_.levelBits)
        updateGain(level);
    const double h = gainMemo_.outputGain;
    if (h != 1.0) {
        frame.out.left = input.left * h;
        frame.out.right = input.right * h;
    }
    if (meter && gainMemo_.mixedGain != 1.0) {
        if (!gainMemo_.reductionReady)
            updateReduction();
        frame.reduction = gainMemo_.reduction;
    }
    return frame;
}

} // namespace olventra
