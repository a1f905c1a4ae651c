#pragma once

#include <optional>

namespace olventra {

// The value every editor edit sends for parameter `param`: clamped to 0..1, the switches
// (External Key, Bypass, Style) at 0 or 1 (1 from 0.5 up), Key Low Cut on a multiple of 1/40
// with halves rounded away from zero. Empty for NaN or an unknown parameter: nothing is sent.
std::optional<double> snapValue(int param, double value);

} // namespace olventra
