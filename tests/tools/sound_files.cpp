#include "sound_files.h"

#include <cmath>
#include <stdexcept>

void writeSound(const std::string& path, int format, int rate, int channels, long frames,
                const std::function<double(long, int)>& sample)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    std::vector<double> interleaved(static_cast<std::size_t>(frames * channels));
    for (long f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            interleaved[static_cast<std::size_t>(f * channels + c)] = sample(f, c);
    sf_writef_double(file, interleaved.data(), frames);
    sf_close(file);
}

Sound readSound(const std::string& path)
{
    Sound sound;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sound.info);
    if (file == nullptr)
        throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
    const auto count = static_cast<std::size_t>(sound.info.frames * sound.info.channels);
    sound.integers.resize(count);
    sf_readf_int(file, sound.integers.data(), sound.info.frames);
    sf_seek(file, 0, SEEK_SET);
    sound.values.resize(count);
    sf_readf_double(file, sound.values.data(), sound.info.frames);
    sf_close(file);
    return sound;
}

double peakOf(const Sound& sound)
{
    double peak = 0.0;
    for (double value : sound.values)
        peak = std::max(peak, std::abs(value));
    return peak;
}
