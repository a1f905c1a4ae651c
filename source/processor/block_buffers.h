#pragma once

#include "engine/frame.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The buffers of one processing block: binding the host's buses after checking them, reading
// input pairs (a silent channel reads as zeros), writing output frames with their silence flags,
// and the exact-bypass copy.
namespace olventra::vst3 {

template <typename Sample>
Sample** channelsOf(Steinberg::Vst::AudioBusBuffers& bus)
{
    if constexpr (sizeof(Sample) == sizeof(Steinberg::Vst::Sample32)) {
        return reinterpret_cast<Sample**>(bus.channelBuffers32);
    } else {
        return reinterpret_cast<Sample**>(bus.channelBuffers64);
    }
}

// An input pair as the renderers read it: a null channel reads as silence.
template <typename Sample>
struct InputPair {
    const Sample* left = nullptr;
    const Sample* right = nullptr;

    // Binds `channels` channels of `bus` (1 or 2). False when the bus cannot be read: a
    // channel needs a buffer unless its silence bit says it is all zeros.
    bool bind(Steinberg::Vst::AudioBusBuffers& bus, std::int32_t channels)
    {
        Sample** buffers = channelsOf<Sample>(bus);
        if (bus.numChannels != channels || buffers == nullptr) {
            return false;
        }
        for (std::int32_t c = 0; c < channels; ++c) {
            const bool silent = (bus.silenceFlags & (std::uint64_t{1} << c)) != 0;
            if (buffers[c] == nullptr && !silent) {
                return false;
            }
        }
        const bool leftSilent = (bus.silenceFlags & 1u) != 0;
        const bool rightSilent = (bus.silenceFlags & (std::uint64_t{1} << (channels - 1))) != 0;
        left = leftSilent ? nullptr : buffers[0];
        right = rightSilent ? nullptr : buffers[channels - 1];
        return true;
    }

    double leftAt(std::int32_t i) const { return left != nullptr ? static_cast<double>(left[i]) : 0.0; }
    double rightAt(std::int32_t i) const { return right != nullptr ? static_cast<double>(right[i]) : 0.0; }
};

// The buffers of one block after the bus check.
template <typename Sample>
struct Block {
    InputPair<Sample> main;
    InputPair<Sample> key;
    bool keyPresent = false;
    Sample* outLeft = nullptr;
    Sample* outRight = nullptr; // null for a mono main bus
    std::uint64_t silence = 0;  // output silence flags, built while writing

    Stereo input(std::int32_t i) const { return {main.leftAt(i), main.rightAt(i)}; }

    Key keyAt(std::int32_t i) const
    {
        if (!keyPresent) {
            return {};
        }
        return {key.leftAt(i), key.rightAt(i), true};
    }

    void write(std::int32_t i, const Stereo& out)
    {
        const Sample left = static_cast<Sample>(out.left);
        outLeft[i] = left;
        if (left != 0) {
            silence &= ~std::uint64_t{1};
        }
        if (outRight != nullptr) {
            const Sample right = static_cast<Sample>(out.right);
            outRight[i] = right;
            if (right != 0) {
                silence &= ~std::uint64_t{2};
            }
        }
    }
};

// True when any of the samples is not exactly 0 (NaN included), that is has more than its sign
// bit set: the output silence flag. The bits are or-ed a chunk at a time, which vectorizes, and
// sound is usually found in the first chunk.
template <typename Sample>
bool holdsSound(const Sample* samples, std::int32_t count)
{
    using Bits = std::conditional_t<sizeof(Sample) == 4, std::uint32_t, std::uint64_t>;
    constexpr Bits magnitude = static_cast<Bits>(~Bits{0}) >> 1;
    constexpr std::int32_t chunk = 64;
    for (std::int32_t start = 0; start < count; start += chunk) {
        const std::int32_t end = std::min(count, start + chunk);
        Bits any = 0;
        for (std::int32_t i = start; i < end; ++i) {
            Bits bits;
            std::memcpy(&bits, samples + i, sizeof(Bits));
            any |= bits;
        }
        if ((any & magnitude) != 0) {
            return true;
        }
    }
    return false;
}

// Copies one input channel to one output channel bit for bit (silence reads as zeros); true
// when any written sample holds sound. Sound is usually found at the first sample, so only
// silent blocks are scanned to the end; one sample at a time, as a wide read of what the copy
// just stored waits for the stores.
template <typename Sample>
bool copyChannel(const Sample* source, Sample* target, std::int32_t count)
{
    if (source == nullptr) {
        std::fill(target, target + count, Sample{0});
        return false;
    }
    if (source != target) {
        std::memmove(target, source, static_cast<std::size_t>(count) * sizeof(Sample));
    }
    using Bits = std::conditional_t<sizeof(Sample) == 4, std::uint32_t, std::uint64_t>;
    constexpr Bits magnitude = static_cast<Bits>(~Bits{0}) >> 1;
    for (std::int32_t i = 0; i < count; ++i) {
        Bits bits;
        std::memcpy(&bits, target + i, sizeof(Bits));
        if ((bits & magnitude) != 0) {
            return true;
        }
    }
    return false;
}

// Binds the buffers of one block: the main input, the output and, when `keyChannels` is not 0,
// the side-chain key. False when a buffer needed is missing or a bus does not match.
template <typename Sample>
bool bindBlock(Steinberg::Vst::ProcessData& data, bool mainStereo, std::int32_t keyChannels, Block<Sample>& block)
{
    if (data.inputs == nullptr || data.outputs == nullptr || data.numInputs < 1 || data.numOutputs != 1) {
        return false;
    }
    const std::int32_t channels = mainStereo ? 2 : 1;
    if (!block.main.bind(data.inputs[0], channels)) {
        return false;
    }
    Steinberg::Vst::AudioBusBuffers& output = data.outputs[0];
    Sample** outputs = channelsOf<Sample>(output);
    if (output.numChannels != channels || outputs == nullptr || outputs[0] == nullptr ||
        (channels == 2 && outputs[1] == nullptr)) {
        return false;
    }
    block.outLeft = outputs[0];
    block.outRight = channels == 2 ? outputs[1] : nullptr;
    if (keyChannels != 0 && data.numInputs >= 2) {
        Steinberg::Vst::AudioBusBuffers& key = data.inputs[1];
        if (key.numChannels == keyChannels) {
            if (!block.key.bind(key, keyChannels)) {
                return false;
            }
            block.keyPresent = true;
        } else if (key.numChannels != 0) {
            return false;
        }
    }
    block.silence = channels == 2 ? 3u : 1u;
    return true;
}

// Exact bypass: the input itself, bit for bit, without the engine.
template <typename Sample>
void copyBlock(Block<Sample>& block, std::int32_t frames)
{
    if (copyChannel(block.main.left, block.outLeft, frames)) {
        block.silence &= ~std::uint64_t{1};
    }
    if (block.outRight != nullptr && copyChannel(block.main.right, block.outRight, frames)) {
        block.silence &= ~std::uint64_t{2};
    }
}

} // namespace olventra::vst3
