// A plug-in as many foreign ones are built: a mono side-chain input next to its stereo main bus,
// and a meter the processor reports as an output parameter (the input's peak of each block),
// which a host hands to the controller. The live playback tests load it as a bundle.
#include "sdk/audio_effect.h"
#include "sdk/module_entry.h"
#include "sdk/module_factory.h"
#include "sdk/plugin_factory.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

const FUID processorId(0x6d657465, 0x72666978, 0x74757265, 0x00000001);
const FUID controllerId(0x6d657465, 0x72666978, 0x74757265, 0x00000002);
constexpr ParamID meterId = 7;

class MeterProcessor : public olventra::sdk::AudioEffect
{
public:
    static FUnknown* create(void*) { return static_cast<IAudioProcessor*>(new MeterProcessor); }

    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        const tresult result = AudioEffect::initialize(context);
        if (result != kResultOk)
            return result;
        addAudioInput(STR16("Input"), SpeakerArr::kStereo);
        addAudioInput(STR16("Side-chain"), SpeakerArr::kMono, kAux, 0);
        addAudioOutput(STR16("Output"), SpeakerArr::kStereo);
        setControllerClass(controllerId);
        return kResultOk;
    }

    // Only the layout it was built for: stereo main bus, mono side-chain.
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                          int32 numOuts) override
    {
        if (numIns != 2 || numOuts != 1 || inputs[0] != SpeakerArr::kStereo || inputs[1] != SpeakerArr::kMono ||
            outputs[0] != SpeakerArr::kStereo)
            return kResultFalse;
        return AudioEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
    }

    // No settings to keep.
    tresult PLUGIN_API getState(IBStream*) override { return kResultOk; }
    tresult PLUGIN_API setState(IBStream*) override { return kResultOk; }

    tresult PLUGIN_API process(ProcessData& data) override
    {
        if (data.numInputs < 1 || data.inputs[0].numChannels < 1 || data.numSamples <= 0)
            return kResultOk;
        float peak = 0.0f;
        for (int32 c = 0; c < data.inputs[0].numChannels; ++c)
            for (int32 i = 0; i < data.numSamples; ++i)
                peak = std::max(peak, std::fabs(data.inputs[0].channelBuffers32[c][i]));
        if (data.outputParameterChanges != nullptr) {
            int32 index = 0;
            if (IParamValueQueue* queue = data.outputParameterChanges->addParameterData(meterId, index))
                queue->addPoint(data.numSamples - 1, peak, index);
        }
        return kResultOk;
    }
};

class MeterController : public EditController
{
public:
    static FUnknown* create(void*) { return static_cast<IEditController*>(new MeterController); }

    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        const tresult result = EditController::initialize(context);
        if (result == kResultOk)
            parameters.addParameter(STR16("Meter"), nullptr, 0, 0.0, ParameterInfo::kIsReadOnly, meterId);
        return result;
    }
    tresult PLUGIN_API setComponentState(IBStream*) override { return kResultOk; }
};

olventra::vst3::PluginFactory* buildFactory()
{
    auto* factory = new olventra::vst3::PluginFactory(PFactoryInfo("Fixture", "", "", PFactoryInfo::kUnicode));
    factory->registerClass({PClassInfo2(processorId.toTUID(), PClassInfo::kManyInstances, kVstAudioEffectClass,
                                        "Meter Fixture", 1, PlugType::kFxDynamics, "", "1.0.0", "VST 3.7"),
                            &MeterProcessor::create, nullptr});
    factory->registerClass({PClassInfo2(controllerId.toTUID(), PClassInfo::kManyInstances, kVstComponentControllerClass,
                                        "Meter Fixture Controller", 0, "", "", "1.0.0", "VST 3.7"),
                            &MeterController::create, nullptr});
    return factory;
}

} // namespace

extern "C" {

SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle)
{
    return olventra::vst3::module::enter(sharedLibraryHandle);
}

SMTG_EXPORT_SYMBOL bool ModuleExit()
{
    return olventra::vst3::module::exit();
}

SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return olventra::vst3::module::acquireFactory(&buildFactory);
}

} // extern "C"
