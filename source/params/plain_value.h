#pragma once

#include "params/parameter_table.h"
#include "params/settings.h"

namespace olventra::vst3 {

// The one conversion from a normalized value to the parameter's plain unit: the straight line of
// its table row, minimum + (maximum - minimum) * normalized. Every mapping in the plug-in is this
// line (Key Low Cut then snaps to its steps). `Value` is double, or a vector of doubles whose
// lanes each do the scalar operations, so a vectorised caller gets the scalar bits.
template <typename Value>
inline Value linearPlain(ParameterId id, Value normalized)
{
    const ParameterInfo& row = params[id];
    return row.minimum + (row.maximum - row.minimum) * normalized;
}

// Key Low Cut in hertz: round(steps * normalized) whole steps of the row's width, halves away
// from zero, so 0 (off) or a multiple of 10 Hz.
double keyLowCutHz(double normalized);

} // namespace olventra::vst3
