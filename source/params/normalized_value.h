#pragma once

namespace olventra {

// Stored and exchanged settings hold only finite values within 0..1; the comparisons are false
// for NaN, so this also refuses it. Negative zero compares equal to zero and passes.
inline bool isValidNormalized(double value)
{
    return value >= 0.0 && value <= 1.0;
}

} // namespace olventra
