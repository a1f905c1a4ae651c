#pragma once

#include "engine/frame.h"
#include "engine/peak_envelope_follower.h"
#include "params/controls.h"

namespace olventra {

// The compressor: one configured set of controls, every derived constant and all detector state.
// configure() validates and precomputes; step() turns one input frame into one output frame.
class CleanReference {
public:
    // Validates and applies; false leaves every member exactly as it was.
    bool configure(double sampleRate, const Controls& controls, bool reset);

    // One sample frame. Never allocates.
    Frame step(Stereo input, Key key, bool meter);

    // Clears the detector state as a restart does, without recomputing the smoothing coefficients.
    void clearDetector();

    bool configured() const { return configured_; }
    double sampleRate() const { return sampleRate_; }
    const Controls& controls() const { return controls_; }

private:
    // Engine state lives here (see clean_reference.cpp for the algorithms).
    Controls controls_{};
    double sampleRate_ = 48000.0;
    bool configured_ = false;
};

} // namespace olventra
