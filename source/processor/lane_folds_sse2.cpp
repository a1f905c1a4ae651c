#include "processor/lane_folds_lanes.h"

namespace olventra::vst3::visual {

LaneFolds laneFoldsSse2()
{
    return laneFolds<4>();
}

} // namespace olventra::vst3::visual
