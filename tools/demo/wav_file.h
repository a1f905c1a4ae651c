#pragma once

#include <string>
#include <vector>

#include "engine/frame.h"

namespace olventra::demo {

// Writes 32-bit float stereo WAV. On failure the partial file is removed and false returned.
bool writeFloatWav(const std::string& path, const std::vector<Stereo>& frames, unsigned sampleRate);

} // namespace olventra::demo
