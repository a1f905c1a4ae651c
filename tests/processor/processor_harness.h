#pragma once

// Drives olventra::vst3::Processor directly, as a host would: set-up calls, state streams and
// process calls over caller-owned buffers.

#include "hosting/parameter_changes.h"
#include "params/settings.h"
#include "params/state_stream.h"
#include "processor/processor.h"

#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/common/memorystream.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace olventra::test {

using Steinberg::int32;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::kResultTrue;
using Steinberg::tresult;
using Steinberg::Vst::AudioBusBuffers;
using Steinberg::Vst::kSample32;
using Steinberg::Vst::kSample64;
using Steinberg::Vst::ProcessData;
using Steinberg::Vst::ProcessSetup;
using Steinberg::Vst::SpeakerArrangement;
namespace SpeakerArr = Steinberg::Vst::SpeakerArr;

// ---- State streams ----------------------------------------------------------------------

using Bytes = std::vector<unsigned char>;

inline Bytes streamBytes(const char* magic, const std::vector<double>& values)
{
    Bytes bytes(magic, magic + 4);
    for (double value : values) {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        for (int i = 0; i < 8; ++i) {
            bytes.push_back(static_cast<unsigned char>(bits >> (8 * i)));
        }
    }
    return bytes;
}

inline std::vector<double> firstValues(const Settings& settings, std::size_t count)
{
    return {settings.begin(), settings.begin() + static_cast<std::ptrdiff_t>(count)};
}

// A memory stream holding `bytes`, positioned at its start.
class ByteStream : public Steinberg::MemoryStream
{
public:
    explicit ByteStream(const Bytes& bytes = {})
    {
        if (!bytes.empty()) {
            write(const_cast<unsigned char*>(bytes.data()), static_cast<int32>(bytes.size()), nullptr);
        }
        seek(0, kIBSeekSet, nullptr);
    }

    Bytes bytes() const
    {
        const auto* data = reinterpret_cast<const unsigned char*>(getData());
        return data != nullptr ? Bytes(data, data + getSize()) : Bytes{};
    }
};

// ---- Buffers ----------------------------------------------------------------------------

// Channel storage and bus descriptions for one process call. `keyChannels` < 0 supplies no
// second input bus at all.
template <typename Sample>
struct Buffers {
    std::vector<std::vector<Sample>> in, key, out;
    std::vector<Sample*> inPointers, keyPointers, outPointers;
    AudioBusBuffers inputs[2];
    AudioBusBuffers outputs[1];
    ProcessData data;

    Buffers(int32 mainChannels, int32 keyChannels, int32 frames)
        : in(static_cast<std::size_t>(mainChannels), std::vector<Sample>(static_cast<std::size_t>(frames))),
          key(static_cast<std::size_t>(std::max(keyChannels, 0)),
              std::vector<Sample>(static_cast<std::size_t>(frames))),
          out(static_cast<std::size_t>(mainChannels), std::vector<Sample>(static_cast<std::size_t>(frames)))
    {
        for (auto& channel : in)
            inPointers.push_back(channel.data());
        for (auto& channel : key)
            keyPointers.push_back(channel.data());
        for (auto& channel : out)
            outPointers.push_back(channel.data());
        inputs[0].numChannels = mainChannels;
        attach(inputs[0], inPointers);
        inputs[1].numChannels = std::max(keyChannels, 0);
        attach(inputs[1], keyPointers);
        outputs[0].numChannels = mainChannels;
        attach(outputs[0], outPointers);
        data.symbolicSampleSize = sizeof(Sample) == 4 ? kSample32 : kSample64;
        data.numSamples = frames;
        data.numInputs = keyChannels < 0 ? 1 : 2;
        data.numOutputs = 1;
        data.inputs = inputs;
        data.outputs = outputs;
    }

    Buffers(const Buffers&) = delete;
    Buffers& operator=(const Buffers&) = delete;

    static void attach(AudioBusBuffers& bus, std::vector<Sample*>& pointers)
    {
        Sample** array = pointers.empty() ? nullptr : pointers.data();
        if constexpr (sizeof(Sample) == 4) {
            bus.channelBuffers32 = array;
        } else {
            bus.channelBuffers64 = array;
        }
    }

    void fillOutput(Sample value)
    {
        for (auto& channel : out)
            std::fill(channel.begin(), channel.end(), value);
    }
};

// Bit-for-bit equality, NaN payloads and signed zeros included.
template <typename Sample>
bool sameBits(Sample a, Sample b)
{
    return std::memcmp(&a, &b, sizeof(Sample)) == 0;
}

// ---- Processor ------------------------------------------------------------------------------

// Normalized Makeup value for a gain in dB.
inline double makeupFor(double decibels)
{
    return (decibels + 36.0) / 72.0;
}

// A stereo signal in doubles.
struct Signal {
    std::vector<double> left, right;
    std::size_t size() const { return left.size(); }
};

inline Signal constantSignal(std::size_t frames, double left, double right)
{
    return {std::vector<double>(frames, left), std::vector<double>(frames, right)};
}

// Deterministic, mildly dynamic test material: two sines with a slow amplitude swell.
inline Signal musicSignal(std::size_t frames, double sampleRate)
{
    Signal s{std::vector<double>(frames), std::vector<double>(frames)};
    constexpr double pi = 3.14159265358979323846;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const double swell = 0.2 + 0.7 * (0.5 + 0.5 * std::sin(2.0 * pi * 3.0 * t));
        s.left[i] = swell * std::sin(2.0 * pi * 220.0 * t);
        s.right[i] = swell * std::sin(2.0 * pi * 331.0 * t + 0.5);
    }
    return s;
}

// Called before each block: (changes to fill, first frame of the block, frames in the block).
using Automation = std::function<void(hosting::ParameterChanges&, int32, int32)>;

class ProcessorHarness
{
public:
    ProcessorHarness() : processor_(new vst3::Processor(), false) {}

    vst3::Processor& processor() { return *processor_; }
    vst3::Processor* operator->() { return processor_.get(); }

    // initialize, setupProcessing, setActive(true), setProcessing(true); false when any fails.
    bool start(double sampleRate = 48000.0, int32 sampleSize = kSample32, int32 maxBlock = 8192)
    {
        if (processor_->initialize(nullptr) != kResultOk) {
            return false;
        }
        return resume(sampleRate, sampleSize, maxBlock);
    }

    bool resume(double sampleRate, int32 sampleSize, int32 maxBlock = 8192)
    {
        ProcessSetup setup{Steinberg::Vst::kRealtime, sampleSize, maxBlock, sampleRate};
        return processor_->setupProcessing(setup) == kResultOk && processor_->setActive(true) == kResultOk &&
               processor_->setProcessing(true) == kResultOk;
    }

    bool stop() { return processor_->setProcessing(false) == kResultOk && processor_->setActive(false) == kResultOk; }

    tresult setState(const Settings& settings)
    {
        ByteStream stream;
        if (!vst3::write(&stream, settings)) {
            return kResultFalse;
        }
        stream.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
        return processor_->setState(&stream);
    }

    tresult setStateBytes(const Bytes& bytes)
    {
        ByteStream stream(bytes);
        return processor_->setState(&stream);
    }

    Bytes stateBytes()
    {
        ByteStream stream;
        if (processor_->getState(&stream) != kResultOk) {
            return {};
        }
        return stream.bytes();
    }

    // getState read back; nullopt if either side fails.
    std::optional<Settings> state()
    {
        ByteStream stream(stateBytes());
        Settings settings = defaultSettings;
        if (!vst3::read(&stream, settings)) {
            return std::nullopt;
        }
        return settings;
    }

    // One zero-sample call carrying parameter changes.
    tresult flush(const Automation& automate)
    {
        changes_.clear();
        automate(changes_, 0, 0);
        ProcessData data;
        data.inputParameterChanges = &changes_;
        return processor_->process(data);
    }

    // Renders `input` in blocks of `blockSize` through a stereo (or mono: right ignored) main bus.
    // Returns nullopt if a process call fails.
    template <typename Sample>
    std::optional<Signal> render(const Signal& input, int32 blockSize, const Automation& automate = {},
                                 int32 mainChannels = 2, const Signal* key = nullptr)
    {
        Signal output{std::vector<double>(input.size()), std::vector<double>(input.size())};
        Buffers<Sample> buffers(mainChannels, key != nullptr ? 2 : -1, blockSize);
        buffers.data.inputParameterChanges = &changes_;
        const auto total = static_cast<int32>(input.size());
        for (int32 start = 0; start < total; start += blockSize) {
            const int32 frames = std::min(blockSize, total - start);
            for (int32 i = 0; i < frames; ++i) {
                const auto at = static_cast<std::size_t>(start + i);
                buffers.in[0][static_cast<std::size_t>(i)] = static_cast<Sample>(input.left[at]);
                if (mainChannels == 2)
                    buffers.in[1][static_cast<std::size_t>(i)] = static_cast<Sample>(input.right[at]);
                if (key != nullptr) {
                    buffers.key[0][static_cast<std::size_t>(i)] = static_cast<Sample>(key->left[at]);
                    buffers.key[1][static_cast<std::size_t>(i)] = static_cast<Sample>(key->right[at]);
                }
            }
            buffers.data.numSamples = frames;
            buffers.inputs[0].silenceFlags = 0;
            buffers.inputs[1].silenceFlags = 0;
            changes_.clear();
            if (automate)
                automate(changes_, start, frames);
            if (processor_->process(buffers.data) != kResultOk) {
                return std::nullopt;
            }
            for (int32 i = 0; i < frames; ++i) {
                const auto at = static_cast<std::size_t>(start + i);
                output.left[at] = static_cast<double>(buffers.out[0][static_cast<std::size_t>(i)]);
                output.right[at] =
                    mainChannels == 2 ? static_cast<double>(buffers.out[1][static_cast<std::size_t>(i)]) : 0.0;
            }
        }
        return output;
    }

    hosting::ParameterChanges& changes() { return changes_; }

private:
    Steinberg::IPtr<vst3::Processor> processor_;
    hosting::ParameterChanges changes_{16, 256};
};

// Settings that gain-stage the signal plainly: ratio 1, so the output is the input times the
// makeup gain.
inline Settings plainGain(double makeupDecibels)
{
    Settings s = defaultSettings;
    s[kMakeup] = makeupFor(makeupDecibels);
    return s;
}

// Settings whose detector follows the input at once (attack and release 0), knee 0, range 80 dB.
inline Settings instantCompressor(double threshold, double ratio)
{
    Settings s = defaultSettings;
    s[kThreshold] = threshold;
    s[kRatio] = ratio;
    s[kKnee] = 0.0;
    s[kAttack] = 0.0;
    s[kRelease] = 0.0;
    s[kRange] = 1.0;
    return s;
}

} // namespace olventra::test
