#include "params/decode.h"

#include <cmath>

namespace olventra::vst3 {

double keyLowCutHz(double normalized)
{
    return std::round(40.0 * normalized) * 10.0;
}

Controls decode(const Settings& s)
{
    Controls c;
    c.threshold = static_cast<float>(-80.0 + 80.0 * s[kThreshold]);
    c.ratio = static_cast<float>(1.0 + 39.0 * s[kRatio]);
    c.knee = static_cast<float>(36.0 * s[kKnee]);
    c.attack = 1000.0 * s[kAttack];
    c.release = 10000.0 * s[kRelease];
    c.mix = s[kMix];
    c.makeup = 72.0 * s[kMakeup] - 36.0;
    c.range = 80.0 * s[kRange];
    c.externalKey = s[kExternalKey] >= 0.5;
    c.bypass = s[kBypass] >= 0.5;
    c.keyLowCut = keyLowCutHz(s[kKeyLowCut]);
    c.levelStyle = s[kStyle] >= 0.5;
    return c;
}

} // namespace olventra::vst3
