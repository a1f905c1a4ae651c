// Built with -mavx512f, -mavx512dq and -mavx512vl (and without FMA), called only where the
// processor and the system offer them.
#include "engine/gain_pass_lanes.h"

namespace olventra::engine_detail {

bool gainPassAvx512(const GainCurve& curve, const GainRun& run)
{
    return gainPassLanes<8>(curve, run);
}

} // namespace olventra::engine_detail
