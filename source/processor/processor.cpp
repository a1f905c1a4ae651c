#include "processor/processor.h"

#include "engine/portable_math.h"
#include "params/class_ids.h"
#include "params/decode.h"
#include "params/parameter_table.h"
#include "params/plain_value.h"
#include "params/sample_rate_limits.h"
#include "params/state_stream.h"
#include "platform/monotonic_clock.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace olventra::vst3 {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr double nepersPerDecibel = 0.11512925464970229; // ln 10 / 20
constexpr double decibelsPerNeper = 8.685889638065037;   // 20 / ln 10

bool monoOrStereo(SpeakerArrangement arrangement)
{
    return arrangement == SpeakerArr::kMono || arrangement == SpeakerArr::kStereo;
}

template <typename Sample>
Sample** channelsOf(AudioBusBuffers& bus)
{
    if constexpr (sizeof(Sample) == sizeof(Sample32)) {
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
    bool bind(AudioBusBuffers& bus, std::int32_t channels)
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
bool bindBlock(ProcessData& data, bool mainStereo, std::int32_t keyChannels, Block<Sample>& block)
{
    if (data.inputs == nullptr || data.outputs == nullptr || data.numInputs < 1 || data.numOutputs != 1) {
        return false;
    }
    const std::int32_t channels = mainStereo ? 2 : 1;
    if (!block.main.bind(data.inputs[0], channels)) {
        return false;
    }
    AudioBusBuffers& output = data.outputs[0];
    Sample** outputs = channelsOf<Sample>(output);
    if (output.numChannels != channels || outputs == nullptr || outputs[0] == nullptr ||
        (channels == 2 && outputs[1] == nullptr)) {
        return false;
    }
    block.outLeft = outputs[0];
    block.outRight = channels == 2 ? outputs[1] : nullptr;
    if (keyChannels != 0 && data.numInputs >= 2) {
        AudioBusBuffers& key = data.inputs[1];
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

} // namespace

FUnknown* Processor::create(void* /*context*/)
{
    try {
        return static_cast<IAudioProcessor*>(new Processor());
    } catch (...) {
        return nullptr;
    }
}

Processor::Processor()
{
    setControllerClass(controlId);
    // The first block picks up the defaults as state number 1.
    inbound_.publish(defaultSettings, lastSetSequence_);
}

Processor::~Processor() = default;

tresult PLUGIN_API Processor::initialize(FUnknown* context)
{
    const tresult result = AudioEffect::initialize(context);
    if (result != kResultOk) {
        return result;
    }
    if (!audioInputs.empty() || !audioOutputs.empty()) {
        return kResultOk; // already set up by an earlier initialize
    }
    try {
        addAudioInput(u"Main In", SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
        addAudioInput(u"External Key", SpeakerArr::kStereo, kAux, 0);
        addAudioOutput(u"Main Out", SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
    } catch (...) {
        removeAudioBusses();
        return kOutOfMemory;
    }
    return kResultOk;
}

tresult PLUGIN_API Processor::disconnect(IConnectionPoint* other)
{
    if (other != nullptr && other == getPeer()) {
        telemetry_.closeQueue();
    }
    const tresult result = AudioEffect::disconnect(other);
    if (result == kResultOk) {
        telemetry_.forgetPeer();
    }
    return result;
}

tresult PLUGIN_API Processor::notify(IMessage* message)
{
    if (visual::Sender::isRequest(message)) {
        return telemetry_.handleRequest(message, *this);
    }
    return AudioEffect::notify(message);
}

tresult PLUGIN_API Processor::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
    const tresult result = AudioEffect::activateBus(type, dir, index, state);
    if (result == kResultOk && type == kAudio && dir == kInput && index == 1) {
        keyActive_ = state != 0;
    }
    return result;
}

tresult PLUGIN_API Processor::setActive(TBool state)
{
    if (state == 0) {
        const tresult result = AudioEffect::setActive(state);
        telemetry_.closeQueue();
        return result;
    }
    const Settings newest = newestSettings();
    const Controls controls = decode(newest);
    if (!engine_.configure(sampleRate_, controls, true)) {
        return kResultFalse;
    }
    applied_ = newest;
    current_ = newest;
    settingsPending_ = true;
    // The audio thread must not take that state a second time.
    lastTakenSequence_ = lastSetSequence_;
    bypassEngaged_ = controls.bypass;
    rampCounter_ = controls.bypass ? 0 : rampLength_; // no cross-fade at activation
    // Telemetry travels by the host's data-exchange queue when it offers one.
    telemetry_.openQueue(hostContext, static_cast<IAudioProcessor*>(this), getPeer() != nullptr);
    const tresult result = AudioEffect::setActive(state);
    if (result != kResultOk) {
        telemetry_.closeQueue();
    }
    return result;
}

tresult PLUGIN_API Processor::setState(IBStream* stream)
{
    if (stream == nullptr) {
        return kResultFalse;
    }
    Settings values = lastSetState_;
    try {
        if (!read(stream, values)) {
            return kResultFalse;
        }
    } catch (...) {
        return kResultFalse;
    }
    lastSetState_ = values;
    lastSetSequence_ = lastSetSequence_ == std::numeric_limits<std::uint64_t>::max() ? 1 : lastSetSequence_ + 1;
    inbound_.publish(lastSetState_, lastSetSequence_);
    return kResultOk;
}

tresult PLUGIN_API Processor::getState(IBStream* stream)
{
    if (stream == nullptr) {
        return kResultFalse;
    }
    const Settings newest = newestSettings();
    try {
        return write(stream, newest) ? kResultOk : kResultFalse;
    } catch (...) {
        return kResultFalse;
    }
}

tresult PLUGIN_API Processor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                                 int32 numOuts)
{
    if (inputs == nullptr || outputs == nullptr || (numIns != 1 && numIns != 2) || numOuts != 1) {
        return kResultFalse;
    }
    const SpeakerArrangement main = inputs[0];
    if (!monoOrStereo(main) || outputs[0] != main) {
        return kResultFalse;
    }
    SpeakerArrangement key = keyStereo_ ? SpeakerArr::kStereo : SpeakerArr::kMono;
    if (numIns == 2) {
        key = inputs[1];
        if (!monoOrStereo(key)) {
            return kResultFalse;
        }
    }
    SpeakerArrangement ins[2] = {main, key};
    SpeakerArrangement outs[1] = {main};
    const tresult result = AudioEffect::setBusArrangements(ins, 2, outs, 1);
    if (result == kResultTrue) {
        mainStereo_ = main == SpeakerArr::kStereo;
        keyStereo_ = key == SpeakerArr::kStereo;
    }
    return result;
}

tresult PLUGIN_API Processor::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Processor::setupProcessing(ProcessSetup& setup)
{
    if (!(setup.sampleRate >= lowestSampleRate && setup.sampleRate <= highestSampleRate)) {
        return kResultFalse;
    }
    if (setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64) {
        return kResultFalse;
    }
    sampleRate_ = setup.sampleRate;
    rampLength_ = static_cast<std::uint32_t>(std::ceil(0.002 * sampleRate_));
    rampReciprocal_ = 1.0 / rampLength_;
    // Unbound: the next block that captures starts the history afresh at these periods.
    history_.setup(sampleRate_);
    return AudioEffect::setupProcessing(setup);
}

tresult PLUGIN_API Processor::setProcessing(TBool state)
{
    if (state == 0) {
        return kResultOk;
    }
    takeInbound();
    const bool bypass = current_[kBypass] >= 0.5;
    rampCounter_ = bypass ? 0 : rampLength_;
    if (bypass != bypassEngaged_) {
        retune(applied_, bypass);
    }
    engine_.clearDetector();
    if (history_.stream != 0) {
        history_.clear(0);
    }
    return kResultOk;
}

tresult PLUGIN_API Processor::process(ProcessData& data)
{
    if (data.numSamples < 0) {
        return kResultFalse;
    }
    takeInbound();
    IParameterChanges* changes = data.inputParameterChanges;
    const int32 changeCount = changes != nullptr ? changes->getParameterCount() : 0;
    if (changeCount <= 0 && data.numSamples > 0 && bypassEngaged_ && !settingsPending_ && !telemetryWanted(data)) {
        // Settled exact bypass with nothing to apply or show: straight to the copy.
        if (data.symbolicSampleSize == kSample32) {
            return copySettledBypass<Sample32>(data);
        }
        if (data.symbolicSampleSize == kSample64) {
            return copySettledBypass<Sample64>(data);
        }
        return kResultFalse;
    }
    if (changeCount <= 0 && data.numSamples > 0) {
        // No automation: the settings stay as they are, so there is nothing to prepare, compare
        // or publish. This keeps the per-call cost of small blocks (and of exact bypass) low.
        Settings& working = current_;
        const bool telemetry = telemetryActive(data);
        std::int32_t failed = 0;
        if (data.symbolicSampleSize == kSample32) {
            failed = render<Sample32, false>(data, cursors_, working, telemetry);
        } else if (data.symbolicSampleSize == kSample64) {
            failed = render<Sample64, false>(data, cursors_, working, telemetry);
        } else {
            return kResultFalse;
        }
        return failed != 0 ? kResultFalse : kResultOk;
    }
    Settings working = current_;
    const Settings snapshot = working;

    // The block's cursors; kept as a member only to spare clearing a fresh array on every call.
    Cursors& cursors = cursors_;
    for (std::size_t j = 0; j < cursors.size(); ++j) {
        cursors[j].reset(working[j]);
    }
    if (changes != nullptr) {
        const int32 count = changeCount;
        for (int32 k = 0; k < count; ++k) {
            IParamValueQueue* queue = changes->getParameterData(k);
            if (queue == nullptr) {
                continue;
            }
            const ParamID id = queue->getParameterId();
            if (id < static_cast<ParamID>(parameterCount)) {
                cursors[id].attach(queue);
            }
        }
    }

    if (data.numSamples == 0) {
        // Parameters only: each ends on its last valid point.
        for (std::size_t j = 0; j < cursors.size(); ++j) {
            while (cursors[j].pending) {
                working[j] = cursors[j].targetValue;
                cursors[j].reach();
            }
        }
        apply(working);
        settingsPending_ = true;
    } else {
        bool automated = false;
        for (const Queue& cursor : cursors) {
            automated |= cursor.pending;
        }
        const bool telemetry = telemetryActive(data);
        std::int32_t failed = 0;
        if (data.symbolicSampleSize == kSample32) {
            failed = automated ? render<Sample32, true>(data, cursors, working, telemetry)
                               : render<Sample32, false>(data, cursors, working, telemetry);
        } else if (data.symbolicSampleSize == kSample64) {
            failed = automated ? render<Sample64, true>(data, cursors, working, telemetry)
                               : render<Sample64, false>(data, cursors, working, telemetry);
        } else {
            return kResultFalse;
        }
        if (failed != 0) {
            return kResultFalse;
        }
    }

    // What getState reports: the automated settings, tagged with the state they derive from.
    if (working != snapshot) {
        current_ = working;
        settingsPending_ = true;
        outbound_.publish(working, lastTakenSequence_);
    }
    return kResultOk;
}

// Inline so that the frame loop keeps the input and the engine's frame in registers.
[[gnu::always_inline]] inline Frame Processor::renderFrame(Stereo input, Key key, bool meter)
{
    if (applied_[kBypass] >= 0.5) {
        if (rampCounter_ > 0) {
            --rampCounter_;
            if (rampCounter_ == 0) {
                retune(applied_, true);
            }
        }
    } else if (rampCounter_ < rampLength_) {
        ++rampCounter_;
    }

    Frame frame = engine_.step(input, key, meter);

    if (rampCounter_ > 0 && rampCounter_ < rampLength_) {
        const double t = rampCounter_ * rampReciprocal_;
        if (frame.out.left != input.left) {
            frame.out.left = std::lerp(input.left, frame.out.left, t);
        }
        if (frame.out.right != input.right) {
            frame.out.right = std::lerp(input.right, frame.out.right, t);
        }
        if (meter && frame.reduction > 0.0) {
            // The reduction of the cross-faded gain 1 + (g - 1) * t.
            frame.reduction =
                -decibelsPerNeper * portable::log1p(portable::expm1(-frame.reduction * nepersPerDecibel) * t);
        }
    }
    return frame;
}

template <typename Sample, bool SampleAccurate>
std::int32_t Processor::render(ProcessData& data, Cursors& cursors, Settings& working, bool telemetry)
{
    // Bus check: nothing is written or touched unless every buffer needed is there.
    Block<Sample> block;
    if (!bindBlock(data, mainStereo_, keyActive_ ? (keyStereo_ ? 2 : 1) : 0, block)) {
        return 1;
    }
    AudioBusBuffers& output = data.outputs[0];
    const std::int32_t frames = data.numSamples;

    // Stereo in and out without a key in use: the engine renders runs of frames in two passes
    // (detector, then the gain computer over the whole run). `thresholdsOf(start, count)` gives a
    // run's threshold per frame while the threshold ramps, else null.
    auto plainStereoRuns = [&](auto meter, auto&& thresholdsOf) {
        constexpr bool metering = decltype(meter)::value;
        auto render = [this](const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, std::int32_t count,
                             const float* thresholds, double* reductions) {
            if (thresholds != nullptr) {
                engine_.renderThresholdRun(inL, inR, outL, outR, count, thresholds, reductions);
            } else {
                engine_.renderRun(inL, inR, outL, outR, count, reductions);
            }
        };
        bool soundLeft = false;
        bool soundRight = false;
        for (std::int32_t start = 0; start < frames; start += CleanReference::kRunFrames) {
            const std::int32_t count = std::min(CleanReference::kRunFrames, frames - start);
            const Sample* inLeft = block.main.left + start;
            const Sample* inRight = block.main.right + start;
            Sample* outLeft = block.outLeft + start;
            Sample* outRight = block.outRight + start;
            const float* thresholds = thresholdsOf(start, count);
            if constexpr (metering) {
                // The output may be the input's own buffer: keep the input for the history.
                const Sample* shownLeft = inLeft;
                const Sample* shownRight = inRight;
                if (inLeft == outLeft || inRight == outRight) {
                    auto& kept = keptInput<Sample>();
                    std::copy(inLeft, inLeft + count, kept[0].begin());
                    std::copy(inRight, inRight + count, kept[1].begin());
                    shownLeft = kept[0].data();
                    shownRight = kept[1].data();
                }
                render(inLeft, inRight, outLeft, outRight, count, thresholds, runReductions_.data());
                captureRun(shownLeft, shownRight, outLeft, outRight, count);
            } else {
                render(inLeft, inRight, outLeft, outRight, count, thresholds, nullptr);
            }
            soundLeft = soundLeft || holdsSound(outLeft, count);
            soundRight = soundRight || holdsSound(outRight, count);
        }
        if (soundLeft) {
            block.silence &= ~std::uint64_t{1};
        }
        if (soundRight) {
            block.silence &= ~std::uint64_t{2};
        }
    };

    if constexpr (!SampleAccurate) {
        // Unchanged settings need no comparison on every call (it shows at small blocks).
        if (settingsPending_) {
            apply(working);
            settingsPending_ = !(working == applied_);
        }
        if (bypassEngaged_ && !telemetry) {
            copyBlock(block, frames);
            output.silenceFlags = block.silence;
            return 0;
        }
    }

    // The automated parameters, in ID order; the others keep their value for the whole block.
    std::array<std::uint8_t, parameterCount> automated;
    std::size_t automatedCount = 0;
    if constexpr (SampleAccurate) {
        for (std::size_t j = 0; j < cursors.size(); ++j) {
            if (cursors[j].pending) {
                automated[automatedCount++] = static_cast<std::uint8_t>(j);
            }
        }
    }

    if constexpr (!SampleAccurate) {
        // No cross-fade running and none can start within the block: every frame is the engine's
        // own, so the loop skips the ramp bookkeeping and keeps the engine's step inline.
        const bool steady = applied_[kBypass] >= 0.5 ? rampCounter_ == 0 : rampCounter_ >= rampLength_;
        if (steady) {
            auto loop = [&](auto meter) {
                constexpr bool metering = decltype(meter)::value;
                for (std::int32_t i = 0; i < frames; ++i) {
                    const Stereo input = block.input(i);
                    const Key key = block.keyAt(i);
                    const Frame frame = engine_.step(input, key, metering);
                    if constexpr (metering) {
                        captureFrame(input, frame, key);
                    }
                    block.write(i, frame.out);
                }
            };
            // A key the engine does not listen to changes nothing, and telemetry does not show it.
            const bool keyUnused = !block.keyPresent || applied_[kExternalKey] < 0.5;
            const bool plainStereo =
                keyUnused && block.main.left != nullptr && block.main.right != nullptr && block.outRight != nullptr;
            // External Key on without a key delivered restarts the detector frame by frame.
            if (plainStereo && !engine_.controls().externalKey) {
                auto fixed = [](std::int32_t, std::int32_t) -> const float* { return nullptr; };
                if (telemetry) {
                    plainStereoRuns(std::true_type{}, fixed);
                } else {
                    plainStereoRuns(std::false_type{}, fixed);
                }
            } else if (telemetry) {
                loop(std::true_type{});
            } else {
                loop(std::false_type{});
            }
            output.silenceFlags = block.silence;
            return 0;
        }
    }

    if constexpr (SampleAccurate) {
        // A threshold ramp and nothing else, with the engine steady and its detector independent
        // of the threshold: runs of frames, each frame at its own threshold.
        const bool keyUnused = !block.keyPresent || applied_[kExternalKey] < 0.5;
        const bool plainStereo = keyUnused && block.main.left != nullptr && block.main.right != nullptr &&
                                 block.outRight != nullptr && !engine_.controls().externalKey;
        const bool steady = applied_[kBypass] < 0.5 && rampCounter_ >= rampLength_;
        if (automatedCount == 1 && automated[0] == kThreshold && plainStereo && steady && engine_.configured() &&
            engine_.thresholdFreeDetector() && (working == applied_ || onlyThresholdDiffers(working))) {
            // Each frame's threshold as apply() would configure it.
            Queue& cursor = cursors[kThreshold];
            double appliedValue = applied_[kThreshold];
            float appliedThreshold = engine_.controls().threshold;
            auto ramp = [&](std::int32_t start, std::int32_t count) -> const float* {
                std::int32_t i = 0;
                while (i < count) {
                    const std::int32_t frame = start + i;
                    if (params[kThreshold].stepCount == 0 && cursor.onLine(frame)) {
                        // Inside a straight stretch between two points: the cursor's line for
                        // every frame up to the point, in one plain loop, two frames a step (the
                        // division is what a frame costs here, and a two-lane division takes the
                        // time of one). Each lane does lineAt's and thresholdOf's operations.
                        const std::int32_t end = std::min(count, cursor.targetOffset - start);
                        const double from = cursor.previousValue;
                        const double rise = cursor.targetValue - cursor.previousValue;
                        const double span =
                            static_cast<double>(std::int64_t{cursor.targetOffset} - cursor.previousOffset);
                        const std::int64_t origin = std::int64_t{start} - cursor.previousOffset;
                        using Pair = double __attribute__((vector_size(16)));
                        std::int32_t k = i;
                        for (; k + 2 <= end; k += 2) {
                            const Pair done = {static_cast<double>(origin + k), static_cast<double>(origin + k + 1)};
                            const Pair value = from + rise * done / span;
                            const Pair threshold = linearPlain(kThreshold, value);
                            runThresholds_[static_cast<std::size_t>(k)] = static_cast<float>(threshold[0]);
                            runThresholds_[static_cast<std::size_t>(k + 1)] = static_cast<float>(threshold[1]);
                        }
                        for (; k < end; ++k)
                            runThresholds_[static_cast<std::size_t>(k)] = thresholdOf(cursor.lineAt(start + k));
                        appliedValue = cursor.lineAt(start + end - 1);
                        appliedThreshold = runThresholds_[static_cast<std::size_t>(end - 1)];
                        working[kThreshold] = appliedValue;
                        i = end;
                        continue;
                    }
                    advanceCursor(cursor, kThreshold, frame, working);
                    if (working[kThreshold] != appliedValue) {
                        appliedValue = working[kThreshold];
                        appliedThreshold = thresholdOf(appliedValue);
                    }
                    runThresholds_[static_cast<std::size_t>(i)] = appliedThreshold;
                    ++i;
                }
                return runThresholds_.data();
            };
            if (telemetry) {
                plainStereoRuns(std::true_type{}, ramp);
            } else {
                plainStereoRuns(std::false_type{}, ramp);
            }
            applied_[kThreshold] = appliedValue;
            engine_.refreshThresholdGain();
            output.silenceFlags = block.silence;
            return 0;
        }
    }

    for (std::int32_t i = 0; i < frames; ++i) {
        if constexpr (SampleAccurate) {
            for (std::size_t k = 0; k < automatedCount; ++k) {
                advanceCursor(cursors[automated[k]], automated[k], i, working);
            }
            apply(working);
        }
        const Stereo input = block.input(i);
        const Key key = block.keyAt(i);
        const Frame frame = renderFrame(input, key, telemetry);
        if (telemetry) {
            captureFrame(input, frame, key);
        }
        block.write(i, frame.out);
    }
    if constexpr (SampleAccurate) {
        engine_.refreshThresholdGain();
    }
    output.silenceFlags = block.silence;
    return 0;
}

void Processor::advanceCursor(Queue& cursor, std::size_t j, std::int32_t i, Settings& working)
{
    while (cursor.pending) {
        if (i < cursor.targetOffset) {
            // Continuous parameters ramp towards the point; switches wait for it.
            if (params[j].stepCount == 0 && cursor.onLine(i)) {
                working[j] = cursor.lineAt(i);
            }
            break;
        }
        working[j] = cursor.targetValue;
        cursor.reach();
    }
}

float Processor::thresholdOf(double normalized)
{
    return static_cast<float>(linearPlain(kThreshold, normalized));
}

void Processor::apply(const Settings& settings)
{
    if (settings == applied_) {
        return;
    }
    if (onlyThresholdDiffers(settings) && engine_.configured()) {
        // A threshold ramp: step the one value instead of decoding and configuring everything.
        if (engine_.configureThreshold(thresholdOf(settings[kThreshold]))) {
            applied_[kThreshold] = settings[kThreshold];
        }
        return;
    }
    Controls controls = decode(settings);
    // The engine bypasses only once the cross-fade to the dry signal has finished.
    controls.bypass = settings[kBypass] >= 0.5 && rampCounter_ == 0;
    if (!engine_.configured()) {
        return;
    }
    if (!engine_.configure(engine_.sampleRate(), controls, false)) {
        return; // keep the previous configuration; the next call tries again
    }
    bypassEngaged_ = controls.bypass;
    applied_ = settings;
}

bool Processor::onlyThresholdDiffers(const Settings& settings) const
{
    for (std::size_t j = 0; j < settings.size(); ++j) {
        if (j != kThreshold && !(settings[j] == applied_[j])) {
            return false;
        }
    }
    return true;
}

void Processor::retune(const Settings& settings, bool bypass)
{
    Controls controls = decode(settings);
    controls.bypass = bypass;
    if (engine_.configured() && engine_.configure(engine_.sampleRate(), controls, false)) {
        bypassEngaged_ = bypass;
    }
}

void Processor::takeInbound()
{
    const SettingsSlot& slot = inbound_.take();
    if (slot.sequence != 0 && slot.sequence != lastTakenSequence_) {
        current_ = slot.values;
        settingsPending_ = true;
        lastTakenSequence_ = slot.sequence;
    }
}

Settings Processor::newestSettings()
{
    const SettingsSlot& slot = outbound_.take();
    return slot.sequence == lastSetSequence_ ? slot.values : lastSetState_;
}

bool Processor::telemetryWanted(const ProcessData& data) const
{
    // Offline and prefetch rendering are never shown; without a stream nothing is captured.
    return data.processMode == kRealtime && telemetry_.stream.load(std::memory_order_relaxed) != 0;
}

template <typename Sample>
tresult Processor::copySettledBypass(ProcessData& data)
{
    Block<Sample> block;
    if (!bindBlock(data, mainStereo_, keyActive_ ? (keyStereo_ ? 2 : 1) : 0, block)) {
        return kResultFalse;
    }
    copyBlock(block, data.numSamples);
    data.outputs[0].silenceFlags = block.silence;
    return kResultOk;
}

bool Processor::telemetryActive(const ProcessData& data)
{
    // Without a stream nothing is captured at any time: spare the clock read.
    if (!telemetryWanted(data)) {
        return false;
    }
    if (!telemetry_.capturing(platform::monotonicMilliseconds(), capture_)) {
        return false;
    }
    // A new interest period never shows bins of an earlier one.
    if (history_.stream != capture_.stream) {
        history_.clear(capture_.stream);
    }
    return true;
}

void Processor::captureFrame(const Stereo& input, const Frame& frame, const Key& key)
{
    // The key counts only while the compressor listens to it.
    const Key shown = applied_[kExternalKey] >= 0.5 ? key : Key{};
    history_.capture(input, frame, shown, bypassEngaged_,
                     [this](std::uint64_t stream, const visual::Packet& packet) { publishCaptured(stream, packet); });
}

void Processor::publishCaptured(std::uint64_t stream, const visual::Packet& packet)
{
    // Dropped when the stream ended or was replaced since the block began.
    if (stream == telemetry_.stream.load()) {
        publishVisual(stream, capture_.ticket, capture_.fallback, packet);
    }
}

template <typename Sample>
void Processor::captureRun(const Sample* inLeft, const Sample* inRight, const Sample* outLeft, const Sample* outRight,
                           std::int32_t count)
{
    history_.captureRun(
        inLeft, inRight, outLeft, outRight, runReductions_.data(), count, bypassEngaged_,
        [this](std::uint64_t stream, const visual::Packet& packet) { publishCaptured(stream, packet); });
}

void Processor::publishVisual(unsigned long long stream, long long ticket, bool fallback, const visual::Packet& packet)
{
    telemetry_.publish(stream, ticket, fallback, packet);
}

} // namespace olventra::vst3
