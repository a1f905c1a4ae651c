#include "params/decode.h"

#include "params/parameter_table.h"

#include <cmath>

namespace olventra::vst3 {

namespace {

// minimum + (maximum - minimum) * normalized, from the parameter's row of the table.
double plain(const Settings& s, ParameterId id)
{
    const ParameterInfo& row = params[id];
    return row.minimum + (row.maximum - row.minimum) * s[id];
}

} // namespace

double keyLowCutHz(double normalized)
{
    const ParameterInfo& row = params[kKeyLowCut];
    return std::round(row.stepCount * normalized) * ((row.maximum - row.minimum) / row.stepCount);
}

Controls decode(const Settings& s)
{
    Controls c;
    c.threshold = static_cast<float>(plain(s, kThreshold));
    c.ratio = static_cast<float>(plain(s, kRatio));
    c.knee = static_cast<float>(plain(s, kKnee));
    c.attack = plain(s, kAttack);
    c.release = plain(s, kRelease);
    c.mix = s[kMix]; // the engine takes the wet fraction, not the percentage shown
    c.makeup = plain(s, kMakeup);
    c.range = plain(s, kRange);
    c.externalKey = switchIsOn(s[kExternalKey]);
    c.bypass = switchIsOn(s[kBypass]);
    c.keyLowCut = keyLowCutHz(s[kKeyLowCut]);
    c.levelStyle = switchIsOn(s[kStyle]);
    return c;
}

} // namespace olventra::vst3
