// The processor's audio-thread work, block by block: process() reads the host's automation and
// picks a render path; every path gives the bits of the per-frame step (renderFrame through the
// engine and the bypass cross-fade), and the faster ones skip only work that cannot change them.
#include "engine/portable_math.h"
#include "params/decode.h"
#include "params/parameter_table.h"
#include "params/plain_value.h"
#include "platform/monotonic_clock.h"
#include "processor/block_buffers.h"
#include "processor/processor.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace olventra::vst3 {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr double nepersPerDecibel = 0.11512925464970229; // ln 10 / 20
constexpr double decibelsPerNeper = 8.685889638065037;   // 20 / ln 10

// Moves an automation cursor to frame i, updating working[j].
void advanceCursor(Queue& cursor, std::size_t j, std::int32_t i, Settings& working)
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

// The engine's threshold (dB) for a normalized value.
float thresholdOf(double normalized)
{
    return static_cast<float>(linearPlain(kThreshold, normalized));
}

// The runs' thresholds while the threshold ramps alone: each frame's threshold as apply() would
// configure it, and the value and threshold the engine is left with.
class ThresholdRamp
{
public:
    ThresholdRamp(Queue& cursor, Settings& working, double appliedValue, float appliedThreshold, float* thresholds)
        : cursor_(cursor), working_(working), appliedValue_(appliedValue), appliedThreshold_(appliedThreshold),
          thresholds_(thresholds)
    {}

    const float* operator()(std::int32_t start, std::int32_t count)
    {
        std::int32_t i = 0;
        while (i < count) {
            const std::int32_t frame = start + i;
            if (params[kThreshold].stepCount == 0 && cursor_.onLine(frame)) {
                // Inside a straight stretch between two points: the cursor's line for every frame
                // up to the point, in one plain loop, two frames a step (the division is what a
                // frame costs here).
                const std::int32_t end = std::min(count, cursor_.targetOffset - start);
                std::int32_t k = i;
                for (; k + 2 <= end; k += 2) {
                    const Queue::FramePair threshold =
                        linearPlain(kThreshold, cursor_.lineAt<Queue::FramePair>(start + k));
                    thresholds_[k] = static_cast<float>(threshold[0]);
                    thresholds_[k + 1] = static_cast<float>(threshold[1]);
                }
                for (; k < end; ++k)
                    thresholds_[k] = thresholdOf(cursor_.lineAt(start + k));
                appliedValue_ = cursor_.lineAt(start + end - 1);
                appliedThreshold_ = thresholds_[end - 1];
                working_[kThreshold] = appliedValue_;
                i = end;
                continue;
            }
            advanceCursor(cursor_, kThreshold, frame, working_);
            if (working_[kThreshold] != appliedValue_) {
                appliedValue_ = working_[kThreshold];
                appliedThreshold_ = thresholdOf(appliedValue_);
            }
            thresholds_[i] = appliedThreshold_;
            ++i;
        }
        return thresholds_;
    }

    double appliedValue() const { return appliedValue_; }

private:
    Queue& cursor_;
    Settings& working_;
    double appliedValue_;
    float appliedThreshold_;
    float* thresholds_;
};

// The runs' thresholds while the threshold stays put: none, the engine keeps its own.
struct FixedThreshold {
    const float* operator()(std::int32_t, std::int32_t) const { return nullptr; }
};

} // namespace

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
    const std::int32_t frames = data.numSamples;
    if constexpr (SampleAccurate) {
        renderAutomated(block, frames, cursors, working, telemetry);
    } else {
        renderStatic(block, frames, working, telemetry);
    }
    data.outputs[0].silenceFlags = block.silence;
    return 0;
}

template <typename Sample>
void Processor::renderStatic(Block<Sample>& block, std::int32_t frames, Settings& working, bool telemetry)
{
    // Unchanged settings need no comparison on every call (it shows at small blocks).
    if (settingsPending_) {
        apply(working);
        settingsPending_ = !(working == applied_);
    }
    if (bypassEngaged_ && !telemetry) {
        copyBlock(block, frames);
        return;
    }
    // No cross-fade running and none can start within the block: every frame is the engine's
    // own, so the loop skips the ramp bookkeeping and keeps the engine's step inline.
    const bool steady = applied_[kBypass] >= 0.5 ? rampCounter_ == 0 : rampCounter_ >= rampLength_;
    if (!steady) {
        renderFrames(block, frames, telemetry);
    } else if (rendersPlainStereo(block)) {
        FixedThreshold fixed;
        if (telemetry) {
            renderRuns<Sample, true>(block, frames, fixed);
        } else {
            renderRuns<Sample, false>(block, frames, fixed);
        }
    } else if (telemetry) {
        renderSteadyFrames<Sample, true>(block, frames);
    } else {
        renderSteadyFrames<Sample, false>(block, frames);
    }
}

template <typename Sample>
void Processor::renderAutomated(Block<Sample>& block, std::int32_t frames, Cursors& cursors, Settings& working,
                                bool telemetry)
{
    // The automated parameters, in ID order; the others keep their value for the whole block.
    AutomatedList automated;
    for (std::size_t j = 0; j < cursors.size(); ++j) {
        if (cursors[j].pending) {
            automated.ids[automated.count++] = static_cast<std::uint8_t>(j);
        }
    }
    // A threshold ramp and nothing else, with the engine steady and its detector independent of
    // the threshold: runs of frames, each frame at its own threshold.
    const bool steady = applied_[kBypass] < 0.5 && rampCounter_ >= rampLength_;
    if (automated.count == 1 && automated.ids[0] == kThreshold && rendersPlainStereo(block) && steady &&
        engine_.configured() && engine_.thresholdFreeDetector() &&
        (working == applied_ || onlyThresholdDiffers(working))) {
        renderThresholdRamp(block, frames, cursors[kThreshold], working, telemetry);
    } else {
        renderAutomatedFrames(block, frames, cursors, automated, working, telemetry);
    }
}

template <typename Sample>
bool Processor::rendersPlainStereo(const Block<Sample>& block) const
{
    // A key the engine does not listen to changes nothing, and telemetry does not show it;
    // External Key on without a key delivered restarts the detector frame by frame.
    const bool keyUnused = !block.keyPresent || applied_[kExternalKey] < 0.5;
    return keyUnused && block.main.left != nullptr && block.main.right != nullptr && block.outRight != nullptr &&
           !engine_.controls().externalKey;
}

template <typename Sample, bool Metering, typename ThresholdsOf>
void Processor::renderRuns(Block<Sample>& block, std::int32_t frames, ThresholdsOf& thresholdsOf)
{
    bool soundLeft = false;
    bool soundRight = false;
    for (std::int32_t start = 0; start < frames; start += CleanReference::kRunFrames) {
        const std::int32_t count = std::min(CleanReference::kRunFrames, frames - start);
        const Sample* inLeft = block.main.left + start;
        const Sample* inRight = block.main.right + start;
        Sample* outLeft = block.outLeft + start;
        Sample* outRight = block.outRight + start;
        const float* thresholds = thresholdsOf(start, count);
        double* reductions = nullptr;
        // The output may be the input's own buffer: keep the input for the history.
        const Sample* shownLeft = inLeft;
        const Sample* shownRight = inRight;
        if constexpr (Metering) {
            if (inLeft == outLeft || inRight == outRight) {
                auto& kept = keptInput<Sample>();
                std::copy(inLeft, inLeft + count, kept[0].begin());
                std::copy(inRight, inRight + count, kept[1].begin());
                shownLeft = kept[0].data();
                shownRight = kept[1].data();
            }
            reductions = runReductions_.data();
        }
        if (thresholds != nullptr) {
            engine_.renderThresholdRun(inLeft, inRight, outLeft, outRight, count, thresholds, reductions);
        } else {
            engine_.renderRun(inLeft, inRight, outLeft, outRight, count, reductions);
        }
        if constexpr (Metering) {
            captureRun(shownLeft, shownRight, outLeft, outRight, count);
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
}

template <typename Sample, bool Metering>
void Processor::renderSteadyFrames(Block<Sample>& block, std::int32_t frames)
{
    for (std::int32_t i = 0; i < frames; ++i) {
        const Stereo input = block.input(i);
        const Key key = block.keyAt(i);
        const Frame frame = engine_.step(input, key, Metering);
        if constexpr (Metering) {
            captureFrame(input, frame, key);
        }
        block.write(i, frame.out);
    }
}

template <typename Sample>
void Processor::renderFrames(Block<Sample>& block, std::int32_t frames, bool telemetry)
{
    for (std::int32_t i = 0; i < frames; ++i) {
        const Stereo input = block.input(i);
        const Key key = block.keyAt(i);
        const Frame frame = renderFrame(input, key, telemetry);
        if (telemetry) {
            captureFrame(input, frame, key);
        }
        block.write(i, frame.out);
    }
}

template <typename Sample>
void Processor::renderAutomatedFrames(Block<Sample>& block, std::int32_t frames, Cursors& cursors,
                                      const AutomatedList& automated, Settings& working, bool telemetry)
{
    for (std::int32_t i = 0; i < frames; ++i) {
        for (std::size_t k = 0; k < automated.count; ++k) {
            advanceCursor(cursors[automated.ids[k]], automated.ids[k], i, working);
        }
        apply(working);
        const Stereo input = block.input(i);
        const Key key = block.keyAt(i);
        const Frame frame = renderFrame(input, key, telemetry);
        if (telemetry) {
            captureFrame(input, frame, key);
        }
        block.write(i, frame.out);
    }
    engine_.refreshThresholdGain();
}

template <typename Sample>
void Processor::renderThresholdRamp(Block<Sample>& block, std::int32_t frames, Queue& cursor, Settings& working,
                                    bool telemetry)
{
    ThresholdRamp ramp(cursor, working, applied_[kThreshold], engine_.controls().threshold, runThresholds_.data());
    if (telemetry) {
        renderRuns<Sample, true>(block, frames, ramp);
    } else {
        renderRuns<Sample, false>(block, frames, ramp);
    }
    applied_[kThreshold] = ramp.appliedValue();
    engine_.refreshThresholdGain();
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

} // namespace olventra::vst3
