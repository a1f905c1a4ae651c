#include "hosting/audio_buffers.h"

#include <algorithm>
#include <stdexcept>

namespace olventra::hosting {

using namespace Steinberg;
using namespace Steinberg::Vst;

AudioBuffers::AudioBuffers(std::vector<int32> inputChannels, std::vector<int32> outputChannels, int32 maxFrames,
                           int32 symbolicSampleSize)
    : maxFrames_(maxFrames), sampleSize_(symbolicSampleSize)
{
    if (maxFrames < 0)
        throw std::invalid_argument("negative frame count");
    if (symbolicSampleSize != kSample32 && symbolicSampleSize != kSample64)
        throw std::invalid_argument("sample size must be 32 or 64 bits");
    auto build = [&](const std::vector<int32>& counts, std::vector<Bus>& buses) {
        for (int32 count : counts) {
            if (count < 0)
                throw std::invalid_argument("negative channel count");
            Bus bus;
            for (int32 channel = 0; channel < count; ++channel) {
                if (is64())
                    bus.channels64.emplace_back(static_cast<std::size_t>(maxFrames), 0.0);
                else
                    bus.channels32.emplace_back(static_cast<std::size_t>(maxFrames), 0.0f);
            }
            for (auto& channel : bus.channels32)
                bus.pointers32.push_back(channel.data());
            for (auto& channel : bus.channels64)
                bus.pointers64.push_back(channel.data());
            buses.push_back(std::move(bus));
        }
    };
    build(inputChannels, inputs_);
    build(outputChannels, outputs_);
    inputBuffers_.resize(inputs_.size());
    outputBuffers_.resize(outputs_.size());
}

int32 AudioBuffers::busCount(BusDirection direction) const
{
    return static_cast<int32>(direction == kInput ? inputs_.size() : outputs_.size());
}

int32 AudioBuffers::channelCount(BusDirection direction, int32 index) const
{
    const Bus& b = bus(direction, index);
    return static_cast<int32>(is64() ? b.channels64.size() : b.channels32.size());
}

AudioBuffers::Bus& AudioBuffers::bus(BusDirection direction, int32 index)
{
    auto& buses = direction == kInput ? inputs_ : outputs_;
    if (index < 0 || static_cast<std::size_t>(index) >= buses.size())
        throw std::out_of_range("no such bus");
    return buses[static_cast<std::size_t>(index)];
}

const AudioBuffers::Bus& AudioBuffers::bus(BusDirection direction, int32 index) const
{
    return const_cast<AudioBuffers*>(this)->bus(direction, index);
}

void AudioBuffers::checkIndex(const Bus& b, int32 channel, int32 frame) const
{
    const std::size_t channels = is64() ? b.channels64.size() : b.channels32.size();
    if (channel < 0 || static_cast<std::size_t>(channel) >= channels)
        throw std::out_of_range("no such channel");
    if (frame < 0 || frame >= maxFrames_)
        throw std::out_of_range("frame outside the buffer");
}

double AudioBuffers::sample(BusDirection direction, int32 index, int32 channel, int32 frame) const
{
    const Bus& b = bus(direction, index);
    checkIndex(b, channel, frame);
    const auto c = static_cast<std::size_t>(channel);
    const auto f = static_cast<std::size_t>(frame);
    return is64() ? b.channels64[c][f] : static_cast<double>(b.channels32[c][f]);
}

void AudioBuffers::setSample(BusDirection direction, int32 index, int32 channel, int32 frame, double value)
{
    Bus& b = bus(direction, index);
    checkIndex(b, channel, frame);
    const auto c = static_cast<std::size_t>(channel);
    const auto f = static_cast<std::size_t>(frame);
    if (is64())
        b.channels64[c][f] = value;
    else
        b.channels32[c][f] = static_cast<float>(value);
}

float* AudioBuffers::channel32(BusDirection direction, int32 index, int32 channel)
{
    Bus& b = bus(direction, index);
    if (is64() || channel < 0 || static_cast<std::size_t>(channel) >= b.channels32.size())
        return nullptr;
    return b.channels32[static_cast<std::size_t>(channel)].data();
}

double* AudioBuffers::channel64(BusDirection direction, int32 index, int32 channel)
{
    Bus& b = bus(direction, index);
    if (!is64() || channel < 0 || static_cast<std::size_t>(channel) >= b.channels64.size())
        return nullptr;
    return b.channels64[static_cast<std::size_t>(channel)].data();
}

void AudioBuffers::clear()
{
    for (auto* buses : {&inputs_, &outputs_}) {
        for (Bus& b : *buses) {
            for (auto& channel : b.channels32)
                std::fill(channel.begin(), channel.end(), 0.0f);
            for (auto& channel : b.channels64)
                std::fill(channel.begin(), channel.end(), 0.0);
        }
    }
}

void AudioBuffers::attach(ProcessData& data, int32 frames)
{
    if (frames < 0 || frames > maxFrames_)
        throw std::out_of_range("block longer than the buffers");
    auto point = [&](std::vector<Bus>& buses, std::vector<AudioBusBuffers>& buffers) {
        for (std::size_t i = 0; i < buses.size(); ++i) {
            AudioBusBuffers& target = buffers[i];
            target.silenceFlags = 0;
            if (is64()) {
                target.numChannels = static_cast<int32>(buses[i].pointers64.size());
                target.channelBuffers64 = buses[i].pointers64.empty() ? nullptr : buses[i].pointers64.data();
            } else {
                target.numChannels = static_cast<int32>(buses[i].pointers32.size());
                target.channelBuffers32 = buses[i].pointers32.empty() ? nullptr : buses[i].pointers32.data();
            }
        }
    };
    point(inputs_, inputBuffers_);
    point(outputs_, outputBuffers_);
    data.symbolicSampleSize = sampleSize_;
    data.numSamples = frames;
    data.numInputs = static_cast<int32>(inputBuffers_.size());
    data.numOutputs = static_cast<int32>(outputBuffers_.size());
    data.inputs = inputBuffers_.empty() ? nullptr : inputBuffers_.data();
    data.outputs = outputBuffers_.empty() ? nullptr : outputBuffers_.data();
}

} // namespace olventra::hosting
