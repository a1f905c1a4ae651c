#pragma once

namespace olventra {

// The sample rates the plug-in accepts, in Hz, inclusive.
inline constexpr double lowestSampleRate = 8000.0;
inline constexpr double highestSampleRate = 384000.0;

} // namespace olventra
