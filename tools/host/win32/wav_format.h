#pragma once

#include <cstdint>

namespace olventra::host {

// What the Windows build knows of an audio file: IEEE floating-point WAV samples, 32 or 64 bits.
// The field names are libsndfile's, which the Linux build uses, so callers read either alike.
struct AudioFormat {
    std::int64_t frames = 0;
    int samplerate = 0;
    int channels = 0;
    int format = 0; // bits per sample: 32 or 64
};

} // namespace olventra::host
