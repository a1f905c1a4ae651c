#pragma once

#include <sndfile.h>

#include <functional>
#include <string>
#include <vector>

// Test audio on disk through libsndfile.
struct Sound {
    SF_INFO info{};
    std::vector<int> integers;  // interleaved, full 32-bit scale (integer formats)
    std::vector<double> values; // interleaved, full scale 1.0 (every format)
};

// Writes `frames` frames; `sample(frame, channel)` gives values in [-1, 1].
void writeSound(const std::string& path, int format, int rate, int channels, long frames,
                const std::function<double(long frame, int channel)>& sample);

Sound readSound(const std::string& path);

// Peak of |value| over all samples.
double peakOf(const Sound& sound);
