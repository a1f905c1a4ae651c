#pragma once

#include "params/controls.h"
#include "params/settings.h"

namespace olventra::vst3 {

// Normalized settings to engine controls. Every mapping is linear in the normalized value and
// reads its range from the parameter table.
Controls decode(const Settings& settings);

// round(40 * normalized) * 10 Hz, halves away from zero: the key low cut snaps to 10 Hz steps.
double keyLowCutHz(double normalized);

// A switch (External Key, Bypass, Style) is on from half way up; NaN counts as off.
inline bool switchIsOn(double normalized)
{
    return normalized >= 0.5;
}

} // namespace olventra::vst3
