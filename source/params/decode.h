#pragma once

#include "params/controls.h"
#include "params/settings.h"

namespace olventra::vst3 {

// Normalized settings to engine controls. Every mapping is linear in the normalized value.
Controls decode(const Settings& settings);

// round(40 * normalized) * 10 Hz, halves away from zero: the key low cut snaps to 10 Hz steps.
double keyLowCutHz(double normalized);

} // namespace olventra::vst3
