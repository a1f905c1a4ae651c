#include "engine/gain_pass.h"

namespace olventra::engine_detail {

bool avx2Available()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

GainPass fastestGainPass()
{
    return avx2Available() ? gainPassAvx2 : gainPassSse2;
}

} // namespace olventra::engine_detail
