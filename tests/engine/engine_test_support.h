#pragma once

#include <cmath>

#include "engine/clean_reference.h"
#include "params/controls.h"

namespace olventra::testing_support {

// A compressing, un-bypassed setting with an instantaneous detector, so a steady input gives its
// own peak as the detector level on the first frame.
inline Controls activeControls()
{
    Controls c;
    c.threshold = -20.0f;
    c.ratio = 4.0f;
    c.knee = 0.0f;
    c.attack = 0.0;
    c.release = 0.0;
    c.mix = 1.0;
    c.makeup = 0.0;
    c.range = 80.0;
    c.externalKey = false;
    c.bypass = false;
    c.keyLowCut = 0.0;
    c.levelStyle = false;
    return c;
}

inline double dbToGain(double db)
{
    return std::pow(10.0, db / 20.0);
}
inline double gainToDb(double gain)
{
    return 20.0 * std::log10(gain);
}

inline Frame run(CleanReference& engine, double left, double right, int frames, bool meter = false)
{
    Frame last;
    for (int i = 0; i < frames; ++i)
        last = engine.step({left, right}, {}, meter);
    return last;
}

} // namespace olventra::testing_support
