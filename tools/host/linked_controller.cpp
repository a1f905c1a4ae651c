#include "host/linked_controller.h"

#include "host/tool_error.h"

#include "controller/controller.h"
#include "params/class_ids.h"

namespace olventra::host {

using namespace Steinberg;

IPtr<vst3::PluginFactory> linkedControllerFactory(const hosting::PluginModule& module, const std::string& option) {
    const FUID wanted = vst3::controlId;
    for (const PClassInfo2& info : module.classes()) {
        if (FUID::fromTUID(info.cid) != wanted)
            continue;
        PFactoryInfo factoryInfo;
        if (module.factory()->getFactoryInfo(&factoryInfo) != kResultOk)
            factoryInfo = PFactoryInfo("", "", "", PFactoryInfo::kUnicode);
        auto factory = owned(new vst3::PluginFactory(factoryInfo));
        if (!factory->registerClass({info, &vst3::Controller::create, nullptr}))
            throw ToolError(option + " could not register the controller class");
        return factory;
    }
    throw UsageError(option + " needs an OLVENTRA bundle: " + module.libraryPath().string() +
                     " has no OLVENTRA controller class");
}

} // namespace olventra::host
