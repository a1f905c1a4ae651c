// Built with -mavx2 (and without FMA), called only where the processor has AVX2.
#include "engine/gain_pass_lanes.h"

namespace olventra::engine_detail {

bool gainPassAvx2(const GainCurve& curve, const GainRun& run)
{
    return gainPassLanes<4>(curve, run);
}

} // namespace olventra::engine_detail
