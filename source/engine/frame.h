#pragma once

namespace olventra {

// One main-input sample frame.
struct Stereo {
    double left = 0.0;
    double right = 0.0;
};

// One side-chain sample frame; present when the processor received the key bus this block.
struct Key {
    double left = 0.0;
    double right = 0.0;
    bool present = false;
};

// The result of one engine step.
struct Frame {
    Stereo out;             // rendered output
    float detector = 0.0f;  // linear detector level that drove the gain computer, 0 if nothing was measured
    double reduction = 0.0; // dB >= 0, mixed gain reduction before makeup; 0 unless metering was asked for
    bool keyReady = true;   // false only when External Key is on and no key was delivered
};

} // namespace olventra
