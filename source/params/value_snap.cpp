#include "params/value_snap.h"

#include "params/parameter_table.h"
#include "params/round_half_away.h"

#include <algorithm>
#include <cmath>

namespace olventra {

std::optional<double> snapValue(int param, double value)
{
    if (param < 0 || param >= parameterCount || std::isnan(value)) {
        return std::nullopt;
    }
    const double clamped = std::clamp(value, 0.0, 1.0);
    switch (param) {
    case kExternalKey:
    case kBypass:
    case kStyle:
        return clamped >= 0.5 ? 1.0 : 0.0;
    case kKeyLowCut: {
        constexpr double steps = vst3::params[kKeyLowCut].stepCount;
        return vst3::roundHalfAway(clamped * steps) / steps;
    }
    default:
        return clamped;
    }
}

} // namespace olventra
