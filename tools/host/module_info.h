#pragma once

#include "hosting/plugin_module.h"

#include "pluginterfaces/base/funknown.h"

#include <string>

namespace olventra::host {

// A class ID as 32 upper-case hexadecimal digits, in the order hosts print and store it.
std::string classIdText(const Steinberg::TUID id);

// The module's moduleinfo.json (the file hosts of VST 3.7.5 and later read from the bundle's
// Contents/Resources to list a plug-in without loading it), built from what the loaded factory
// reports. `name` is the module's name, usually the bundle's stem. Throws ToolError when the
// factory gives no information about itself.
std::string moduleInfoJson(const hosting::PluginModule& module, const std::string& name);

} // namespace olventra::host
