#include "params/decode.h"

#include "params/plain_value.h"

namespace olventra::vst3 {

Controls decode(const Settings& s)
{
    Controls c;
    c.threshold = static_cast<float>(linearPlain(kThreshold, s[kThreshold]));
    c.ratio = static_cast<float>(linearPlain(kRatio, s[kRatio]));
    c.knee = static_cast<float>(linearPlain(kKnee, s[kKnee]));
    c.attack = linearPlain(kAttack, s[kAttack]);
    c.release = linearPlain(kRelease, s[kRelease]);
    c.mix = s[kMix]; // the engine takes the wet fraction, not the percentage shown
    c.makeup = linearPlain(kMakeup, s[kMakeup]);
    c.range = linearPlain(kRange, s[kRange]);
    c.externalKey = switchIsOn(s[kExternalKey]);
    c.bypass = switchIsOn(s[kBypass]);
    c.keyLowCut = keyLowCutHz(s[kKeyLowCut]);
    c.levelStyle = switchIsOn(s[kStyle]);
    return c;
}

} // namespace olventra::vst3
