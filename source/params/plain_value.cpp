#include "params/plain_value.h"

#include "params/round_half_away.h"

#include <cmath>

namespace olventra::vst3 {

double keyLowCutHz(double normalized)
{
    const ParameterInfo& row = params[kKeyLowCut];
    return roundHalfAway(row.stepCount * normalized) * ((row.maximum - row.minimum) / row.stepCount);
}

} // namespace olventra::vst3
