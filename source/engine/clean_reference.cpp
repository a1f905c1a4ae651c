#include "engine/clean_reference.h"
#include "engine/portable_math.h"
#include "params/parameter_table.h"
#include "params/sample_rate_limits.h"
#include "params/settings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace olventra {

using namespace engine_detail;

namespace {

constexpr double kSqrt2 = 1.414213562373095;
// A level this far under the knee edge gives no gain change whatever the rounding of log10f: its
// error (a few ulp, under 0.001 dB even for the smallest float) is far smaller than the margin.
constexpr double kQuietMarginDb = 0.01;

bool within(double value, double low, double high)
{
    return value >= low && value <= high;
}

// A plain control value against its parameter's range. `unit` converts the table's unit to the
// engine's (Mix is a percentage in the table and a fraction in the engine). NaN fails.
bool withinParameter(double value, ParameterId id, double unit = 1.0)
{
    const vst3::ParameterInfo& info = vst3::params[static_cast<std::size_t>(id)];
    return within(value, info.minimum * unit, info.maximum * unit);
}

// The lowest cutoff of an engaged key low cut; 0 switches it off.
constexpr double kLowestKeyCutoff = 10.0;

// One-pole coefficient for a time constant of tauMs at sampleRate.
double timeConstantCoefficient(double tauMs, double sampleRate)
{
    return -portable::expm1(-1000.0 / (tauMs * sampleRate));
}

double coefficientOrInstant(double tauMs, double sampleRate)
{
    return tauMs == 0.0 ? 1.0 : timeConstantCoefficient(tauMs, sampleRate);
}

} // namespace

bool CleanReference::configure(double sampleRate, const Controls& controls, bool reset)
{
    const Controls& c = controls;
    const bool valid =
        within(sampleRate, lowestSampleRate, highestSampleRate) && withinParameter(c.threshold, kThreshold) &&
        withinParameter(c.ratio, kRatio) && withinParameter(c.knee, kKnee) && withinParameter(c.attack, kAttack) &&
        withinParameter(c.release, kRelease) && withinParameter(c.mix, kMix, 0.01) &&
        withinParameter(c.makeup, kMakeup) && withinParameter(c.range, kRange) &&
        (c.keyLowCut == 0.0 || (c.keyLowCut >= kLowestKeyCutoff && withinParameter(c.keyLowCut, kKeyLowCut)));
    if (!valid)
        return false;

    // The follower and the coefficient cache are always retuned together, so unchanged times
    // need neither (configure runs once per frame during automation).
    const bool timesChanged = sampleRate != cachedRate_ || c.attack != cachedAttack_ || c.release != cachedRelease_;
    brim::core::PeakEnvelopeFollower follower;
    if (timesChanged) {
        follower = follower_;
        if (!follower.configure(sampleRate, c.attack, c.release))
            return false;
    }

    // Nothing below can fail. A first configure always restarts, so every derived value is set.
    const bool restart =
        reset || !configured_ || c.externalKey != controls_.externalKey || c.bypass != controls_.bypass;
    // An unchanged makeup keeps its gain: the power would give the same bits again.
    const bool makeupChanged = reset || !configured_ || c.makeup != controls_.makeup;

    // Static curve. The knee edge is kept as a rounded value plus its exact rounding error so
    // the overshoot is measured from the true edge.
    const double threshold = c.threshold;
    const double knee = c.knee;
    const double ratio = c.ratio;
    const double half = knee / 2.0;
    kneeHalf_ = half;
    updateCurveEdge(threshold);
    // The same ratio and knee give the same bits again; a threshold ramp spares the divisions.
    if (!configured_ || c.ratio != controls_.ratio || c.knee != controls_.knee) {
        slope_ = (1.0 - ratio) / ratio;
        curvature_ = knee > 0.0 ? slope_ / (2.0 * knee) : 0.0;
    }

    if (timesChanged) {
        follower_ = follower;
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

    if (knee != kneeQuietKnee_) {
        kneeQuietFactor_ = portable::exp10(-0.05 * (half + kQuietMarginDb));
        kneeQuietKnee_ = knee;
    }
    if (reset || !configured_ || c.threshold != controls_.threshold || thresholdGainStale_)
        updateThresholdGain(threshold);
    else
        updateThresholdGain(std::numeric_limits<double>::quiet_NaN()); // keep the gain, renew what follows from it

    sampleRate_ = sampleRate;
    assignControls(c);

    if (restart) {
        k5_ = -portable::expm1(-1.0 / (0.005 * sampleRate));
        k10_ = -portable::expm1(-1.0 / (0.01 * sampleRate));
        restartDetector();
    }

    if (makeupChanged)
        makeupGain_ = portable::exp10(0.05 * c.makeup);
    configured_ = true;
    processing_ = !c.bypass;
    updatePathFlags();
    gainMemo_ = {};
    return true;
}

// Member by member: configure runs once per frame during automation, and a whole-struct copy
// compiles to a string move that costs more than the rest of a threshold-only configure.
void CleanReference::assignControls(const Controls& c)
{
    static_assert(sizeof(Controls) == 80, "assign every member of Controls");
    controls_.threshold = c.threshold;
    controls_.ratio = c.ratio;
    controls_.knee = c.knee;
    controls_.attack = c.attack;
    controls_.release = c.release;
    controls_.mix = c.mix;
    controls_.makeup = c.makeup;
    controls_.range = c.range;
    controls_.externalKey = c.externalKey;
    controls_.bypass = c.bypass;
    controls_.keyLowCut = c.keyLowCut;
    controls_.levelStyle = c.levelStyle;
}

// The knee's lower edge, kept as a rounded value plus its exact rounding error so the overshoot
// is measured from the true edge.
void CleanReference::updateCurveEdge(double threshold)
{
    const double edge = threshold - kneeHalf_;
    kneeEdge_ = edge;
    kneeEdgeRemainder_ = curveEdgeRemainder(threshold, edge, kneeHalf_);
}

// A NaN threshold keeps the threshold gain and renews only the values derived from it.
void CleanReference::updateThresholdGain(double threshold)
{
    if (threshold == threshold)
        thresholdGain_ = static_cast<float>(portable::exp10(0.05 * threshold));
    thresholdGainStale_ = false;
    levelReference_ = (thresholdGain_ >= 9.9e-5f && thresholdGain_ <= 1.0f) ? thresholdGain_ : 0.125f;
    quietLevel_ =
        slope_ == 0.0 ? std::numeric_limits<float>::infinity() : static_cast<float>(thresholdGain_ * kneeQuietFactor_);
}

bool CleanReference::configureThreshold(float threshold)
{
    if (!configured_ || !withinParameter(threshold, kThreshold))
        return false;
    if (threshold == controls_.threshold)
        return true; // configure would recompute the same bits
    updateCurveEdge(threshold);
    controls_.threshold = threshold;
    // The threshold gain (a power) waits until the Level detector or the end of the ramp needs it.
    thresholdGainStale_ = true;
    if (slope_ != 0.0)
        quietLevel_ = 0.0f;
    gainMemo_ = {};
    return true;
}

void CleanReference::clearDetector()
{
    restartDetector();
}

void CleanReference::restartDetector()
{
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
    keyCutoff_ = std::max(controls_.keyLowCut, kLowestKeyCutoff);
    updatePathFlags();
}

void CleanReference::updatePathFlags()
{
    keyPathOn_ = controls_.keyLowCut > 0.0 || keyBlend_ != 0.0;
    levelPathOn_ = controls_.levelStyle || styleBlend_ != 0.0;
}

CleanReference::DetectorView CleanReference::detectorView() const
{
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
void CleanReference::activateKeyFilter(double left, double right)
{
    keyLeft_ = {0.0, left};
    keyRight_ = {0.0, right};
    refreshCountdown_ = 0;
    keyFilterActive_ = true;
}

void CleanReference::reconsiderKeyFilterCoefficients()
{
    if (std::fabs(lastCutoff_ - keyCutoff_) > 1e-6 || sampleRate_ != lastFilterRate_) {
        const double r = keyCutoff_ / sampleRate_;
        if (r >= 2.5e-5 && r <= 0.495) {
            filterG_ = portable::tanHalfTurn(std::numbers::pi * r);
            filterK_ = kSqrt2;
            filterA1_ = 1.0 / ((filterK_ + filterG_) * filterG_ + 1.0);
            filterTaps_ = keyFilterTaps(filterG_, filterK_, filterA1_);
        }
        lastCutoff_ = keyCutoff_;
        lastFilterRate_ = sampleRate_;
    }
    refreshCountdown_ = kFilterRefreshFrames;
}

// Gain change in dB for a detector level: threshold, ratio and soft knee, limited to Range.
double CleanReference::gainChange(float level) const
{
    if (level <= quietLevel_) // quietLevel_ is above 0
        return 0.0;
    return gainChangeAt(level, kneeEdge_, kneeEdgeRemainder_);
}

// The same for a level above quietLevel_ and a given knee edge.
double CleanReference::gainChangeAt(float level, double edge, double edgeRemainder) const
{
    const double levelDb = static_cast<double>(20.0f * portable::log10f(level));
    const double overshoot = (levelDb - edge) - edgeRemainder;
    double change = 0.0;
    if (overshoot <= 0.0)
        change = 0.0;
    else if (overshoot >= 2.0 * kneeHalf_)
        change = (overshoot - kneeHalf_) * slope_;
    else
        change = std::max(slope_ * kneeHalf_, curvature_ * overshoot * overshoot);
    return std::max(change, -controls_.range);
}

void CleanReference::updateGain(float level)
{
    gainMemo_.levelBits = std::bit_cast<std::uint32_t>(level);
    const double change = gainChange(level);
    if (change == gainMemo_.change)
        return; // same gain: every derived value stands
    const double m = change != 0.0 ? portable::exp10(0.05 * change) : 1.0;
    const double mix = controls_.mix;
    gainMemo_.change = change;
    gainMemo_.outputGain = (m * makeupGain_ - 1.0) * mix + 1.0;
    gainMemo_.mixedGain = (m - 1.0) * mix + 1.0;
    gainMemo_.reductionReady = false;
}

void CleanReference::updateReduction()
{
    // Fully wet, the mixed gain is 10^(change / 20) itself, so its logarithm is the change: the
    // same figure to within double rounding (far below the 1e-4 dB the meters resolve), without a
    // logarithm per frame while an editor watches.
    if (controls_.mix == 1.0)
        gainMemo_.reduction = -gainMemo_.change;
    else
        gainMemo_.reduction = -20.0 * portable::log10(gainMemo_.mixedGain);
    gainMemo_.reductionReady = true;
}

} // namespace olventra
