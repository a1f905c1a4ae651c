#pragma once

#include "params/controls.h"
#include "params/settings.h"

namespace olventra::vst3 {

// Normalized settings to engine controls. Every mapping is linear in the normalized value and
// reads its range from the parameter table.
Controls decode(const Settings& settings);

// A switch (External Key, Bypass, Style) is on from half way up; NaN counts as off.
inline bool switchIsOn(double normalized)
{
    return normalized >= 0.5;
}

} // namespace olventra::vst3
