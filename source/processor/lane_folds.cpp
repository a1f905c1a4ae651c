/*
 * Hands out the AVX2 folds only when avx2Available() holds, otherwise the SSE2 pair.
 */
#include "processor/lane_folds.h"

#include "engine/gain_pass.h"

namespace olventra::vst3::visual {

LaneFolds fastestLaneFolds()
{
    return engine_detail::avx2Available() ? laneFoldsAvx2() : laneFoldsSse2();
}

} // namespace olventra::vst3::visual
