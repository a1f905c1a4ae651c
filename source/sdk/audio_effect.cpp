#include "sdk/audio_effect.h"

namespace olventra::sdk {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

AudioBus* busAt(BusList& list, int32 index)
{
    if (index < 0 || index >= static_cast<int32>(list.size())) {
        return nullptr;
    }
    // Audio bus lists only ever hold audio buses.
    return static_cast<AudioBus*>(list[static_cast<size_t>(index)].get());
}

AudioBus* append(BusList& list, const TChar* name, SpeakerArrangement arrangement, BusType busType, int32 flags)
{
    auto* bus = new AudioBus(name, busType, flags, arrangement);
    list.push_back(IPtr<Bus>(bus, false));
    return bus;
}

} // namespace

AudioEffect::AudioEffect()
{
    processSetup_.processMode = kRealtime;
    processSetup_.symbolicSampleSize = kSample32;
    processSetup_.maxSamplesPerBlock = 1024;
    processSetup_.sampleRate = 44100.0;
}

AudioBus* AudioEffect::addAudioInput(const TChar* name, SpeakerArrangement arrangement, BusType busType, int32 flags)
{
    return append(audioInputs, name, arrangement, busType, flags);
}

AudioBus* AudioEffect::addAudioOutput(const TChar* name, SpeakerArrangement arrangement, BusType busType, int32 flags)
{
    return append(audioOutputs, name, arrangement, busType, flags);
}

AudioBus* AudioEffect::getAudioInput(int32 index)
{
    return busAt(audioInputs, index);
}

AudioBus* AudioEffect::getAudioOutput(int32 index)
{
    return busAt(audioOutputs, index);
}

tresult PLUGIN_API AudioEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                   SpeakerArrangement* outputs, int32 numOuts)
{
    if (numIns != static_cast<int32>(audioInputs.size()) || numOuts != static_cast<int32>(audioOutputs.size())) {
        return kResultFalse;
    }
    if ((numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr)) {
        return kResultFalse;
    }
    for (int32 i = 0; i < numIns; ++i) {
        busAt(audioInputs, i)->setArrangement(inputs[i]);
    }
    for (int32 i = 0; i < numOuts; ++i) {
        busAt(audioOutputs, i)->setArrangement(outputs[i]);
    }
    return kResultTrue;
}

tresult PLUGIN_API AudioEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arrangement)
{
    BusList* list = getBusList(kAudio, dir);
    AudioBus* bus = list != nullptr ? busAt(*list, index) : nullptr;
    if (bus == nullptr) {
        return kInvalidArgument;
    }
    arrangement = bus->getArrangement();
    return kResultTrue;
}

tresult PLUGIN_API AudioEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API AudioEffect::getLatencySamples()
{
    return 0;
}

tresult PLUGIN_API AudioEffect::setupProcessing(ProcessSetup& setup)
{
    processSetup_ = setup;
    return kResultOk;
}

tresult PLUGIN_API AudioEffect::setProcessing(TBool /*state*/)
{
    return kResultOk;
}

tresult PLUGIN_API AudioEffect::process(ProcessData& /*data*/)
{
    return kNotImplemented;
}

uint32 PLUGIN_API AudioEffect::getTailSamples()
{
    return kNoTail;
}

uint32 PLUGIN_API AudioEffect::getProcessContextRequirements()
{
    return 0;
}

} // namespace olventra::sdk
