// The factory this bundle offers: the processor class, then the controller class.
#include "controller/controller.h"
#include "module/class_ids.h"
#include "module/factory_builder.h"
#include "processor/processor.h"

#include <array>

#ifndef OLVENTRA_VENDOR_URL
#error "OLVENTRA_VENDOR_URL must be defined by the build"
#endif

namespace olventra::vst3::module {

using Steinberg::PClassInfo;
using Steinberg::PClassInfo2;
using Steinberg::PFactoryInfo;

namespace {

constexpr const char* vendor = "BRIMaudio";
constexpr const char* version = "0.5.0";
constexpr const char* sdkVersion = "VST 3.8.0";
constexpr Steinberg::int32 distributable = 1; // processor and controller may run apart

// Built on first use and kept for the life of the module.
const std::array<ClassDescription, 2>& classDescriptions() {
    static const std::array<ClassDescription, 2> descriptions{{
        {PClassInfo2(effectId.toTUID(), PClassInfo::kManyInstances, "Audio Module Class", "BRIMaudio OLVENTRA",
                     distributable, "Fx|Dynamics", "", version, sdkVersion),
         &Processor::create, nullptr},
        {PClassInfo2(controlId.toTUID(), PClassInfo::kManyInstances, "Component Controller Class",
                     "OLVENTRA Controller", 0, "", "", version, sdkVersion),
         &Controller::create, nullptr},
    }};
    return descriptions;
}

} // namespace

PluginFactory* buildFactory() {
    const PFactoryInfo info(vendor, OLVENTRA_VENDOR_URL, "", PFactoryInfo::kUnicode);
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
