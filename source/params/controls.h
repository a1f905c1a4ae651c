#pragma once

namespace olventra {

// Settings decoded into the engine's plain units.
struct Controls {
    float threshold = -18.0f; // dB, -80 .. 0
    float ratio = 2.0f;       // n of n:1, 1 .. 40
    float knee = 6.0f;        // dB, full knee width, 0 .. 36
    double attack = 10.0;     // ms, 0 .. 1000
    double release = 100.0;   // ms, 0 .. 10000
    double mix = 1.0;         // wet fraction, 0 .. 1
    double makeup = 0.0;      // dB, -36 .. 36
    double range = 60.0;      // dB of maximum reduction, 0 .. 80
    bool externalKey = false;
    bool bypass = true;
    double keyLowCut = 0.0; // Hz, 0 (off) or 10 .. 400 in steps of 10
    bool levelStyle = false;

    friend bool operator==(const Controls&, const Controls&) = default;
};

} // namespace olventra
