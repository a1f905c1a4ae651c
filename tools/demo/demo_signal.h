#pragma once

#include <vector>

namespace olventra::demo {

struct StereoSignal {
    std::vector<double> left, right;
};

// A drum-like test signal for listening, benchmarks and tests: four hits per second (a kick-like
// falling sine sweep on every beat, a snare-like noise burst on every second beat) over a steady
// 220 Hz tone at -24 dBFS. The first hit comes after 125 ms of tone alone. The hits are scaled so
// that the loudest sample of the mix sits at -1 dBFS. The output is the same on every call
// (fixed-seed noise) and is meant for rates from 8 kHz to 384 kHz; a rate or length that is not
// finite and positive gives an empty signal.
StereoSignal makeDemoSignal(double sampleRate, double seconds = 2.0);

// A 1 kHz tone, the same in both channels: 0.5 s at -30 dBFS, 1 s at -6 dBFS, 1.5 s at -30 dBFS,
// to show a compressor's attack, steady reduction and release. Empty for a rate that is not
// finite and positive.
StereoSignal makeToneProgram(double sampleRate);

// Levels the signal is built to, in dBFS (sample peaks).
inline constexpr double kDemoPeakDb = -1.0;
inline constexpr double kDemoToneDb = -24.0;

} // namespace olventra::demo
