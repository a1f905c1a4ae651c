#pragma once

#include <array>

namespace olventra {

inline constexpr int parameterCount = 12;

// The twelve normalized parameter values (each 0 to 1), indexed by parameter id. This is the
// unit in which state is stored, presets are held, A/B slots are filled and edits are recorded.
using Settings = std::array<double, parameterCount>;

// Parameter ids, equal to their index in Settings.
enum ParameterId : int {
    kThreshold = 0,
    kRatio = 1,
    kKnee = 2,
    kAttack = 3,
    kRelease = 4,
    kMix = 5,
    kMakeup = 6,
    kRange = 7,
    kExternalKey = 8,
    kBypass = 9,
    kKeyLowCut = 10,
    kStyle = 11,
};

// 0 dB threshold at 1:1, so the default setting does not compress at all.
inline constexpr Settings defaultSettings{1.0, 0.0, 0.0, 0.01, 0.01, 1.0, 0.5, 0.75, 0.0, 0.0, 0.0, 0.0};

} // namespace olventra
