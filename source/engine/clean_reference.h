#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/frame.h"
#include "engine/gain_pass.h"
#include "engine/peak_envelope_follower.h"
#include "params/controls.h"

namespace olventra {

namespace engine_detail {
class RunFollower;
}

// The compressor: one configured set of controls, every derived constant and all detector state.
// configure() validates and precomputes; step() turns one input frame into one output frame.
class CleanReference
{
public:
    // Validates and applies; false leaves every member exactly as it was.
    bool configure(double sampleRate, const Controls& controls, bool reset);

    // One sample frame. Never allocates. Defined in engine/clean_reference_step.h.
    Frame step(Stereo input, Key key, bool meter);

    // The longest run renderRun takes.
    static constexpr int kRunFrames = 256;
    // Up to kRunFrames frames of stereo input with the settings fixed and External Key off: the
    // same output bits as step() frame by frame, computed in two passes (detector, then gain).
    // `reductions`, when not null, receives each frame's Frame::reduction (metering). The output
    // may be the input itself. Never allocates. Defined in engine/clean_reference_run.h.
    template <typename Sample>
    void renderRun(const Sample* inLeft, const Sample* inRight, Sample* outLeft, Sample* outRight, int count,
                   double* reductions);
    // The same while the threshold ramps: frame i renders as after configureThreshold(thresholds[i])
    // (values within the parameter's range), and the engine ends configured with the last one.
    // Only while the detector does not follow the threshold (thresholdFreeDetector()).
    template <typename Sample>
    void renderThresholdRun(const Sample* inLeft, const Sample* inRight, Sample* outLeft, Sample* outRight, int count,
                            const float* thresholds, double* reductions);
    // True while the Level detector, whose reference is the threshold gain, is out of use.
    bool thresholdFreeDetector() const { return !levelPathOn_; }

    // A configure that changes only the threshold, for ramps that reconfigure every frame: the
    // same result as configure() with the stored controls and this threshold, without the
    // validation of unchanged values and the recomputation of what the threshold does not touch.
    // False, with nothing changed, when the engine is not configured or the threshold is out of
    // range.
    bool configureThreshold(float threshold);
    // configureThreshold leaves the threshold gain until something needs it; this computes it now
    // (the processor calls it after a ramp, so the quiet-level shortcut comes back).
    void refreshThresholdGain()
    {
        if (thresholdGainStale_)
            updateThresholdGain(controls_.threshold);
    }

    // Clears the detector state as a restart does, without recomputing the smoothing coefficients.
    void clearDetector();

    bool configured() const { return configured_; }
    double sampleRate() const { return sampleRate_; }
    const Controls& controls() const { return controls_; }

    // Read-only view of the detector, for meters, tools and tests.
    struct DetectorView {
        double envelope = 0.0;   // Clean follower
        float cleanLevel = 0.0f; // Clean level of the last frame
        double fast = 0.0;       // Level style: fast envelope
        double slow = 0.0;       // Level style: slow envelope
        double sustain = 0.0;    // Level style: how long and how far compression has run, 0..1
        double styleBlend = 0.0; // 0 Clean .. 1 Level
        bool keyFilterActive = false;
        double keyFilterBlend = 0.0; // 0 unfiltered .. 1 fully high-passed
        double keyFilterCutoff = 10.0;
    };
    DetectorView detectorView() const;

private:
    struct KeyChannel {
        double s1 = 0.0; // band-pass integrator
        double s2 = 0.0; // low-pass integrator
    };
    // The key filter's coefficients in the expanded form keyFilter() steps with.
    struct KeyFilterTaps {
        double high;      // a1
        double highBand;  // g + k
        double bandDrive; // 2 a1 g
        double bandKeep;  // 2 a1 - 1
        double lowDrive;  // 2 g g a1
        double lowBand;   // 2 g a1
    };
    static constexpr KeyFilterTaps keyFilterTaps(double g, double k, double a1)
    {
        return {a1, g + k, 2.0 * a1 * g, 2.0 * a1 - 1.0, 2.0 * g * g * a1, 2.0 * g * a1};
    }

    // Stage 6 results for the last detector level. The gain computer is a pure function of the
    // level and the configuration, so a level that repeats (a settled detector) costs no
    // logarithm, power or meter logarithm; the same holds for a gain change that repeats (a
    // reduction held at Range). configure() forgets all of it.
    struct GainMemo {
        std::uint32_t levelBits = kNoLevel; // bit pattern of the float level; kNoLevel matches none
        double change = kNoChange;          // dB, the gain change the gains below belong to
        double outputGain = 1.0;            // with makeup and mix
        double mixedGain = 1.0;             // with mix, before makeup
        double reduction = 0.0;             // -20 log10(mixedGain), valid when reductionReady
        bool reductionReady = false;
    };
    static constexpr std::uint32_t kNoLevel = 0xffffffffu; // a NaN: no detector level is NaN
    static constexpr double kNoChange = std::numeric_limits<double>::quiet_NaN();

    void assignControls(const Controls& c);
    void updateCurveEdge(double threshold);
    void updateThresholdGain(double threshold);
    void restartDetector();
    void updatePathFlags();
    void activateKeyFilter(double left, double right);
    void applyKeyLowCut(double& dL, double& dR);
    double keyFilter(KeyChannel& channel, double x) const;
    void reconsiderKeyFilterCoefficients();
    float levelDetector(float peak, float cleanLevel);
    float detect(double dL, double dR);
    template <typename Sample>
    void detectCleanRun(const Sample* inLeft, const Sample* inRight, int count);
    void endRun(const engine_detail::RunFollower& follower, int count);
    template <typename Sample>
    void detectFilteredRun(const Sample* inLeft, const Sample* inRight, int count);
    // The key low cut is on, fully faded in, at its cutoff, with coefficients for it: a frame
    // changes only the filter states and the refresh countdown.
    bool keyFilterSettled() const
    {
        return controls_.keyLowCut > 0.0 && keyFilterActive_ && keyBlend_ == 1.0 && keyCutoff_ == controls_.keyLowCut &&
               !(std::fabs(lastCutoff_ - keyCutoff_) > 1e-6) && sampleRate_ == lastFilterRate_;
    }
    static constexpr std::int32_t kFilterRefreshFrames = 15; // coefficients reconsidered every 16 frames
    // Pass 2; with a mix of 1 it also fills `reductions` when not null.
    void computeRunGains(int count, const float* thresholds, double* reductions);
    template <typename Sample>
    void renderRunAt(const Sample* inLeft, const Sample* inRight, Sample* outLeft, Sample* outRight, int count,
                     const float* thresholds, double* reductions);
    void runReductions(double* reductions, int count) const;
    double gainChange(float level) const;
    double gainChangeAt(float level, double edge, double edgeRemainder) const;
    // The exact rounding error of edge = threshold - half.
    static double curveEdgeRemainder(double threshold, double edge, double half)
    {
        return std::fabs(threshold) >= half ? (threshold - edge) - half : (-half - edge) + threshold;
    }
    void updateGain(float level);
    void updateReduction();

    // Configuration
    Controls controls_{};
    double sampleRate_ = 48000.0;
    bool configured_ = false;
    double makeupGain_ = 1.0;
    double kneeHalf_ = 3.0;
    double kneeEdge_ = -21.0;        // threshold - half, rounded
    double kneeEdgeRemainder_ = 0.0; // exact rounding error of kneeEdge_
    double slope_ = -0.5;            // dB of gain change per dB of overshoot
    double curvature_ = -0.5 / 12.0;
    float thresholdGain_ = 1.0f;
    // Set by configureThreshold: the threshold gain and what follows from it belong to an earlier
    // threshold, and quietLevel_ is 0 so that no level takes the shortcut meanwhile.
    bool thresholdGainStale_ = false;
    bool processing_ = false;  // configured and not bypassed
    bool keyPathOn_ = false;   // key low cut on, or still fading out
    bool levelPathOn_ = false; // Level style on, or its cross-fade still running
    // Levels up to this give no gain change (surely below the knee, or ratio 1), so they need
    // no logarithm.
    float quietLevel_ = 0.0f;
    double kneeQuietKnee_ = -1.0;  // the knee kneeQuietFactor_ was computed for
    double kneeQuietFactor_ = 1.0; // from the threshold gain to quietLevel_
    GainMemo gainMemo_;

    // Block rendering: per frame of the run, the detector level (pass 1), then the gain change in
    // dB, the output gain and the mixed gain before makeup (pass 2).
    std::array<float, kRunFrames> runLevel_{};
    std::array<double, kRunFrames> runChange_{};
    std::array<double, kRunFrames> runGain_{};
    std::array<double, kRunFrames> runMixed_{};
    std::array<double, kRunFrames> runEdge_{}; // knee edge per frame while the threshold ramps
    std::array<double, kRunFrames> runEdgeRemainder_{};
    engine_detail::GainPass gainPass_ = engine_detail::fastestGainPass();

    // Clean detector
    brim::core::PeakEnvelopeFollower follower_;

    // Coefficient cache for the Level style
    double cachedRate_ = 0.0;
    double cachedAttack_ = 0.0;
    double cachedRelease_ = 0.0;
    double attackCoefficient_ = 1.0;
    double releaseCoefficient_ = 1.0;
    double longReleaseCoefficient_ = 1.0;
    double coefficient210_ = 1.0;
    double coefficient1250_ = 1.0;

    // Level style
    double fast_ = 0.0;
    double slow_ = 0.0;
    double sustain_ = 0.0;
    double styleBlend_ = 0.0;
    double k10_ = 0.0;
    double levelReference_ = 1.0; // the threshold gain, or 0.125 when it is out of the usable range
    float cleanLevel_ = 0.0f;

    // Key low cut
    KeyChannel keyLeft_;
    KeyChannel keyRight_;
    double filterG_ = 1.0;
    double filterK_ = 1.4142135623730951;
    double filterA1_ = 0.29289321881345248; // 1 / (2 + sqrt 2)
    KeyFilterTaps filterTaps_ = keyFilterTaps(filterG_, filterK_, filterA1_);
    double keyBlend_ = 0.0;
    double keyCutoff_ = 10.0;
    double k5_ = 0.0;
    double lastCutoff_ = 0.0;
    double lastFilterRate_ = 0.0;
    std::int32_t refreshCountdown_ = 0;
    bool keyFilterActive_ = false;
};

} // namespace olventra

#include "engine/clean_reference_run.h"
#include "engine/clean_reference_step.h"
