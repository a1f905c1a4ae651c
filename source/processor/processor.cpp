// The processor as a VST 3 component: creation, buses, lifecycle, state and the connection to
// the controller. The per-block work of process() lives in block_renderer.cpp.
#include "processor/processor.h"

#include "params/class_ids.h"
#include "params/decode.h"
#include "params/sample_rate_limits.h"
#include "params/sdk_text.h"
#include "params/state_stream.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <cmath>
#include <limits>

namespace olventra::vst3 {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

bool monoOrStereo(SpeakerArrangement arrangement)
{
    return arrangement == SpeakerArr::kMono || arrangement == SpeakerArr::kStereo;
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
        addAudioInput(sdkText(u"Main In"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
        addAudioInput(sdkText(u"External Key"), SpeakerArr::kStereo, kAux, 0);
        addAudioOutput(sdkText(u"Main Out"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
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

Settings Processor::newestSettings()
{
    const SettingsSlot& slot = outbound_.take();
    return slot.sequence == lastSetSequence_ ? slot.values : lastSetState_;
}

void Processor::publishVisual(unsigned long long stream, long long ticket, bool fallback, const visual::Packet& packet)
{
    telemetry_.publish(stream, ticket, fallback, packet);
}

} // namespace olventra::vst3
