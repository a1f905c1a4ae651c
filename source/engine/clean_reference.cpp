#include "engine/clean_reference.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace olventra {

namespace {

constexpr double kFloatMax = 3.4028234663852886e38;  // largest finite float
constexpr double kFloatMin = 1.1754943508222875e-38; // smallest normal float
constexpr double kFilterFlushLevel = 3.645561009778199e-304; // 2^-1008
constexpr double kSqrt2 = 1.414213562373095;
constexpr std::int32_t kFilterRefreshFrames = 15; // coefficients reconsidered every 16 frames

bool within(double value, double low, double high) { return value >= low && value <= high; }

// One-pole coefficient for a time constant of tauMs at sampleRate.
double timeConstantCoefficient(double tauMs, double sampleRate) {
    return -std::expm1(-1000.0 / (tauMs * sampleRate));
}

double coefficientOrInstant(double tauMs, double sampleRate) {
    return tauMs == 0.0 ? 1.0 : timeConstantCoefficient(tauMs, sampleRate);
}

// One-pole step of y towards v; a coefficient of exactly 1 jumps.
void follow(double& y, double v, double coefficient) {
    if (coefficient == 1.0)
        y = v;
    else
        y = y + (v - y) * coefficient;
}

// Detector samples are kept finite and within float range before they reach the key filter.
double sanitise(double x) {
    if (!std::isfinite(x))
        return 0.0;
    return std::clamp(x, -kFloatMax, kFloatMax);
}

// Magnitude as the detector sees it: silence below the float normal range, clamped above it.
float rectify(double x) {
    const double magnitude = std::fabs(x);
    if (!std::isfinite(magnitude) || magnitude < kFloatMin)
        return 0.0f;
    return static_cast<float>(std::min(magnitude, kFloatMax));
}

void flushBelowFloatMin(double& value) {
    if (value < kFloatMin)
        value = 0.0;
}

} // namespace

bool CleanReference::configure(double sampleRate, const Controls& controls, bool reset) {
    const Controls& c = controls;
    const bool valid = within(sampleRate, 8000.0, 384000.0) && within(c.threshold, -80.0, 0.0) &&
                       within(c.ratio, 1.0, 40.0) && within(c.knee, 0.0, 36.0) &&
                       within(c.attack, 0.0, 1000.0) && within(c.release, 0.0, 10000.0) &&
                       within(c.mix, 0.0, 1.0) && within(c.makeup, -36.0, 36.0) &&
                       within(c.range, 0.0, 80.0) &&
                       (c.keyLowCut == 0.0 || within(c.keyLowCut, 10.0, 400.0));
    if (!valid)
        return false;

    // The follower and the coefficient cache are always retuned together, so unchanged times
    // need neither (configure runs once per frame during automation).
    const bool timesChanged = sampleRate != cachedRate_ || c.attack != cachedAttack_ || c.release != cachedRelease_;
    brim::core::PeakEnvelopeFollower follower = follower_;
    if (timesChanged && !follower.configure(sampleRate, c.attack, c.release))
        return false;

    // Nothing below can fail. A first configure always restarts, so every derived value is set.
    const bool restart = reset || !configured_ || c.externalKey != controls_.externalKey ||
                         c.bypass != controls_.bypass;

    // Static curve. The knee edge is kept as a rounded value plus its exact rounding error so
    // the overshoot is measured from the true edge.
    const double threshold = c.threshold;
    const double knee = c.knee;
    const double ratio = c.ratio;
    const double half = knee / 2.0;
    const double edge = threshold - half;
    kneeHalf_ = half;
    kneeEdge_ = edge;
    kneeEdgeRemainder_ = std::fabs(threshold) >= half ? (threshold - edge) - half : (-half - edge) + threshold;
    slope_ = (1.0 - ratio) / ratio;
    curvature_ = knee > 0.0 ? slope_ / (2.0 * knee) : 0.0;

    follower_ = follower;

    if (timesChanged) {
        attackCoefficient_ = coefficientOrInstant(c.attack, sampleRate);
        releaseCoefficient_ = coefficientOrInstant(c.release, sampleRate);
        longReleaseCoefficient_ = coefficientOrInstant(c.release + std::min(6.0 * c.release, 3500.0), sampleRate);
        if (sampleRate != cachedRate_) {
            coefficient210_ = timeConstantCoefficient(210.0, sampleRate);
            coefficient1250_ = timeConstantCoefficient(1250.0, sampleRate);
        }
        cachedRate_ = sampleRate;
        cachedAttack_ = c.attack;
        cachedRelease_ = c.release;
    }

    // Entering Level from a settled Clean: seed the Level envelopes where Clean stands, so the
    // switch does not start from silence. A fade-out still running keeps its values.
    if (c.levelStyle && !controls_.levelStyle && styleBlend_ == 0.0) {
        sustain_ = 0.0;
        fast_ = cleanLevel_;
        slow_ = cleanLevel_;
    }

    if (reset || !configured_ || c.threshold != controls_.threshold)
        thresholdGain_ = static_cast<float>(std::pow(10.0, 0.05 * threshold));

    sampleRate_ = sampleRate;
    controls_ = c;

    if (restart) {
        k5_ = -std::expm1(-1.0 / (0.005 * sampleRate));
        k10_ = -std::expm1(-1.0 / (0.01 * sampleRate));
        restartDetector();
    }

    makeupGain_ = std::pow(10.0, 0.05 * c.makeup);
    configured_ = true;
    return true;
}

void CleanReference::clearDetector() { restartDetector(); }

void CleanReference::restartDetector() {
    follower_.setEnvelope(0.0);
    sustain_ = 0.0;
    fast_ = 0.0;
    slow_ = 0.0;
    cleanLevel_ = 0.0f;
    styleBlend_ = controls_.levelStyle ? 1.0 : 0.0;
    keyLeft_ = {};
    keyRight_ = {};
    keyFilterActive_ = false;
    refreshCountdown_ = 0;
    keyBlend_ = controls_.keyLowCut > 0.0 ? 1.0 : 0.0;
    keyCutoff_ = std::max(controls_.keyLowCut, 10.0);
}

CleanReference::DetectorView CleanReference::detectorView() const {
    DetectorView view;
    view.envelope = follower_.envelope();
    view.cleanLevel = cleanLevel_;
    view.fast = fast_;
    view.slow = slow_;
    view.sustain = sustain_;
    view.styleBlend = styleBlend_;
    view.keyFilterActive = keyFilterActive_;
    view.keyFilterBlend = keyBlend_;
    view.keyFilterCutoff = keyCutoff_;
    return view;
}

// Starting the filter with its low-pass state at the input keeps the first output near zero.
void CleanReference::activateKeyFilter(double left, double right) {
    keyLeft_ = {0.0, left};
    keyRight_ = {0.0, right};
    refreshCountdown_ = 0;
    keyFilterActive_ = true;
}

void CleanReference::refreshKeyFilterCoefficients() {
    if (refreshCountdown_ > 0) {
        --refreshCountdown_;
        return;
    }
    if (std::fabs(lastCutoff_ - keyCutoff_) > 1e-6 || sampleRate_ != lastFilterRate_) {
        const double r = keyCutoff_ / sampleRate_;
        if (r >= 2.5e-5 && r <= 0.495) {
            filterG_ = std::tan(std::numbers::pi * r);
            filterK_ = kSqrt2;
            filterA1_ = 1.0 / ((filterK_ + filterG_) * filterG_ + 1.0);
        }
        lastCutoff_ = keyCutoff_;
        lastFilterRate_ = sampleRate_;
    }
    refreshCountdown_ = kFilterRefreshFrames;
}

// Topology-preserving state-variable high-pass, Q = 1/sqrt 2. Silence with settled states
// flushes them so denormals never build up.
double CleanReference::keyFilter(KeyChannel& ch, double x) const {
    if (x == 0.0 && std::fabs(ch.s1) <= kFilterFlushLevel && std::fabs(ch.s2) <= kFilterFlushLevel) {
        ch = {};
        return 0.0;
    }
    const double bp = ((x - ch.s2) * filterG_ + ch.s1) * filterA1_;
    const double lp = ch.s2 + filterG_ * bp;
    const double hp = x - lp - filterK_ * bp;
    ch.s1 = 2.0 * bp - ch.s1;
    ch.s2 = 2.0 * lp - ch.s2;
    return hp;
}

double CleanReference::gainFactor(float level) const {
    if (level <= 0.0f || slope_ == 0.0)
        return 1.0;
    const double levelDb = static_cast<double>(20.0f * std::log10(level));
    const double overshoot = (levelDb - kneeEdge_) - kneeEdgeRemainder_;
    double change = 0.0;
    if (overshoot <= 0.0)
        change = 0.0;
    else if (overshoot >= 2.0 * kneeHalf_)
        change = (overshoot - kneeHalf_) * slope_;
    else
        change = std::max(slope_ * kneeHalf_, curvature_ * overshoot * overshoot);
    change = std::max(change, -controls_.range);
    return change != 0.0 ? std::pow(10.0, 0.05 * change) : 1.0;
}

Frame CleanReference::step(Stereo input, Key key, bool meter) {
    Frame frame;
    frame.out = input;

    // Stage 1: detector source, or pass-through.
    double dL = 0.0;
    double dR = 0.0;
    if (controls_.externalKey) {
        frame.keyReady = key.present;
        if (!configured_ || controls_.bypass)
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
    } else {
        if (!configured_ || controls_.bypass)
            return frame;
        dL = input.left;
        dR = input.right;
    }

    // Stage 2: key low cut on the detector signal only.
    const double cutoff = controls_.keyLowCut;
    bool filtering = true;
    if (cutoff > 0.0) {
        dL = sanitise(dL);
        dR = sanitise(dR);
        if (!keyFilterActive_) {
            activateKeyFilter(dL, dR);
            keyCutoff_ = cutoff;
        }
        keyBlend_ = keyBlend_ + (1.0 - keyBlend_) * k5_;
        if (1.0 - keyBlend_ < 1e-6)
            keyBlend_ = 1.0;
    } else if (keyBlend_ < 1e-6) {
        keyFilterActive_ = false;
        keyBlend_ = 0.0;
        filtering = false;
    } else {
        dL = sanitise(dL);
        dR = sanitise(dR);
        if (!keyFilterActive_)
            activateKeyFilter(dL, dR);
        keyBlend_ = keyBlend_ * (1.0 - k5_);
    }
    if (filtering) {
        // While fading out the cutoff holds where it was.
        const double target = cutoff > 0.0 ? cutoff : keyCutoff_;
        keyCutoff_ = keyCutoff_ + (target - keyCutoff_) * k5_;
        refreshKeyFilterCoefficients();
        const double hpL = keyFilter(keyLeft_, dL);
        const double hpR = keyFilter(keyRight_, dR);
        dL = std::lerp(dL, hpL, keyBlend_);
        dR = std::lerp(dR, hpR, keyBlend_);
    }

    // Stage 3: rectify and link.
    const float peak = std::max(rectify(dL), rectify(dR));
    const bool silent = peak == 0.0f;

    // Stage 4: Clean detector.
    if (silent) {
        double envelope = follower_.envelope() * follower_.releasePole();
        if (envelope < kFloatMin)
            envelope = 0.0;
        follower_.setEnvelope(envelope);
    } else {
        follower_.step(peak);
    }
    float level = static_cast<float>(follower_.envelope());
    cleanLevel_ = level;

    // Stage 5: Level detector and the style cross-fade.
    if (controls_.levelStyle || styleBlend_ != 0.0) {
        const double x = peak;
        float levelValue = 0.0f;
        if (!(x == 0.0 && fast_ == 0.0 && slow_ == 0.0 && sustain_ == 0.0)) {
            const float reference = (thresholdGain_ >= 9.9e-5f && thresholdGain_ <= 1.0f) ? thresholdGain_ : 0.125f;
            const double t = reference;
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
        const double target = controls_.levelStyle ? 1.0 : 0.0;
        const double blend = styleBlend_ + (target - styleBlend_) * k10_;
        if (blend < 1e-6) {
            styleBlend_ = 0.0;
        } else if (blend > 0.999999) {
            styleBlend_ = 1.0;
            level = levelValue;
        } else {
            styleBlend_ = blend;
            level = std::lerp(level, levelValue, static_cast<float>(blend));
        }
    }
    frame.detector = level;

    // Stage 6: gain computer and output. Makeup acts on the wet path only.
    const double mix = controls_.mix;
    if (mix == 0.0)
        return frame;
    const double m = gainFactor(level);
    const double h = (m * makeupGain_ - 1.0) * mix + 1.0;
    if (h != 1.0) {
        frame.out.left = input.left * h;
        frame.out.right = input.right * h;
    }
    if (meter) {
        const double mixedGain = (m - 1.0) * mix + 1.0;
        if (mixedGain != 1.0)
            frame.reduction = -20.0 * std::log10(mixedGain);
    }
    return frame;
}

} // namespace olventra
