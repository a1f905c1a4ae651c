#pragma once

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <vector>

namespace olventra::hosting {

// Sample storage for process calls: every channel of every input and output bus, in 32-bit or
// 64-bit floats, `maxFrames` long, zeroed at construction. attach() points a ProcessData at it.
class AudioBuffers
{
public:
    // One entry per bus: its channel count. `symbolicSampleSize` is kSample32 or kSample64.
    AudioBuffers(std::vector<Steinberg::int32> inputChannels, std::vector<Steinberg::int32> outputChannels,
                 Steinberg::int32 maxFrames, Steinberg::int32 symbolicSampleSize);

    AudioBuffers(const AudioBuffers&) = delete;
    AudioBuffers& operator=(const AudioBuffers&) = delete;

    Steinberg::int32 maxFrames() const { return maxFrames_; }
    Steinberg::int32 sampleSize() const { return sampleSize_; }
    bool is64() const { return sampleSize_ == Steinberg::Vst::kSample64; }
    Steinberg::int32 busCount(Steinberg::Vst::BusDirection direction) const;
    Steinberg::int32 channelCount(Steinberg::Vst::BusDirection direction, Steinberg::int32 bus) const;

    // Sample access independent of the sample size. Indices are checked (std::out_of_range).
    double sample(Steinberg::Vst::BusDirection direction, Steinberg::int32 bus, Steinberg::int32 channel,
                  Steinberg::int32 frame) const;
    void setSample(Steinberg::Vst::BusDirection direction, Steinberg::int32 bus, Steinberg::int32 channel,
                   Steinberg::int32 frame, double value);

    // Raw channel storage; null when the size does not match.
    float* channel32(Steinberg::Vst::BusDirection direction, Steinberg::int32 bus, Steinberg::int32 channel);
    double* channel64(Steinberg::Vst::BusDirection direction, Steinberg::int32 bus, Steinberg::int32 channel);

    void clear();

    // Sets the audio fields of `data` (sample size, frame count, buses) for a block of `frames`
    // (at most maxFrames). The other fields are left alone.
    void attach(Steinberg::Vst::ProcessData& data, Steinberg::int32 frames);

private:
    struct Bus {
        std::vector<std::vector<float>> channels32;
        std::vector<std::vector<double>> channels64;
        std::vector<float*> pointers32;
        std::vector<double*> pointers64;
    };

    Bus& bus(Steinberg::Vst::BusDirection direction, Steinberg::int32 index);
    const Bus& bus(Steinberg::Vst::BusDirection direction, Steinberg::int32 index) const;
    void checkIndex(const Bus& bus, Steinberg::int32 channel, Steinberg::int32 frame) const;

    Steinberg::int32 maxFrames_;
    Steinberg::int32 sampleSize_;
    std::vector<Bus> inputs_;
    std::vector<Bus> outputs_;
    std::vector<Steinberg::Vst::AudioBusBuffers> inputBuffers_;
    std::vector<Steinberg::Vst::AudioBusBuffers> outputBuffers_;
};

} // namespace olventra::hosting
