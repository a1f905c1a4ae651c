#include "engine/gain_pass.h"

namespace olventra::engine_detail {

bool avx2Available()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool avx512Available()
{
    // The run-time check also asks whether the system saves the wide registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl");
}

GainPass fastestGainPass()
{
    if (avx512Available())
        return gainPassAvx512;
    return avx2Available() ? gainPassAvx2 : gainPassSse2;
}

} // namespace olventra::engine_detail
