/*
 * Instantiates the shared folds on 32-byte vectors: eight floats or four doubles.
 */
#include "processor/lane_folds_lanes.h"

namespace olventra::vst3::visual {

LaneFolds laneFoldsAvx2()
{
    return laneFolds<8>();
}

} // namespace olventra::vst3::visual
