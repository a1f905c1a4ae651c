#pragma once

#include "hosting/plugin_module.h"

#include "sdk/plugin_factory.h"

#include "pluginterfaces/base/smartpointer.h"

#include <string>

namespace olventra::host {

// A factory of one class: the bundle's controller class, made by the controller built into
// olventra-host. The editor's telemetry poll is a call inside the plug-in's own code that no
// VST 3 interface leads to, so tools that drive it pair the bundle's processor with this
// controller. Throws UsageError naming `option` when the module is not OLVENTRA.
Steinberg::IPtr<vst3::PluginFactory> linkedControllerFactory(const hosting::PluginModule& module,
                                                             const std::string& option);

} // namespace olventra::host
