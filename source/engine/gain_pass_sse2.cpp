#include "engine/gain_pass_lanes.h"

namespace olventra::engine_detail {

bool gainPassSse2(const GainCurve& curve, const GainRun& run)
{
    return gainPassLanes<4>(curve, run);
}

} // namespace olventra::engine_detail
