// The factory this bundle offers: the processor class, then the controller class.
#include "controller/controller.h"
#include "module/factory_builder.h"
#include "params/class_ids.h"
#include "processor/processor.h"

#include "olventra/version.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <array>

namespace olventra::vst3::module {

using Steinberg::PClassInfo;
using Steinberg::PClassInfo2;
using Steinberg::PFactoryInfo;

namespace {

constexpr Steinberg::int32 distributable = 1; // processor and controller may run apart

// Built on first use and kept for the life of the module.
const std::array<ClassDescription, 2>& classDescriptions()
{
    static const std::array<ClassDescription, 2> descriptions{{
        {PClassInfo2(effectId.toTUID(), PClassInfo::kManyInstances, kVstAudioEffectClass, version::productName,
                     distributable, Steinberg::Vst::PlugType::kFxDynamics, "", version::text, version::sdkText),
         &Processor::create, nullptr},
        {PClassInfo2(controlId.toTUID(), PClassInfo::kManyInstances, kVstComponentControllerClass,
                     "OLVENTRA Controller", 0, "", "", version::text, version::sdkText),
         &Controller::create, nullptr},
    }};
    return descriptions;
}

} // namespace

PluginFactory* buildFactory()
{
    const PFactoryInfo info(version::vendor, version::vendorUrl, "", PFactoryInfo::kUnicode);
    auto* factory = new PluginFactory(info);
    for (const ClassDescription& description : classDescriptions()) {
        if (!factory->registerClass(description)) {
            factory->release();
            return nullptr;
        }
    }
    return factory;
}

} // namespace olventra::vst3::module
