// olventra-host info: what a host learns about a bundle before it uses it.
#include "host/command.h"
#include "host/module_info.h"
#include "host/parameter_directory.h"
#include "host/text.h"
#include "host/tool_error.h"

#include "hosting/plugin_instance.h"
#include "hosting/plugin_module.h"
#include "params/sdk_text.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <cstdio>
#include <cstring>
#include <iostream>

namespace olventra::host {

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

std::string field(const char* text, std::size_t size)
{
    return std::string(text, strnlen(text, size));
}

std::string factoryFlags(int32 flags)
{
    std::string names;
    const std::pair<int32, const char*> known[] = {
        {PFactoryInfo::kClassesDiscardable, "classes discardable"},
        {PFactoryInfo::kLicenseCheck, "license check"},
        {PFactoryInfo::kComponentNonDiscardable, "component non-discardable"},
        {PFactoryInfo::kUnicode, "unicode"}};
    for (const auto& [bit, name] : known) {
        if (flags & bit)
            names += (names.empty() ? "" : ", ") + std::string(name);
    }
    return std::to_string(flags) + (names.empty() ? "" : " (" + names + ")");
}

std::string parameterFlags(int32 flags)
{
    std::string names;
    const std::pair<int32, const char*> known[] = {
        {ParameterInfo::kCanAutomate, "automatable"},  {ParameterInfo::kIsReadOnly, "read-only"},
        {ParameterInfo::kIsWrapAround, "wrap-around"}, {ParameterInfo::kIsList, "list"},
        {ParameterInfo::kIsHidden, "hidden"},          {ParameterInfo::kIsProgramChange, "program change"},
        {ParameterInfo::kIsBypass, "bypass"}};
    for (const auto& [bit, name] : known) {
        if (flags & bit)
            names += (names.empty() ? "" : ", ") + std::string(name);
    }
    return names.empty() ? "none" : names;
}

void printBuses(const hosting::PluginInstance& plugin, BusDirection direction, std::ostream& out)
{
    for (const BusInfo& bus : plugin.audioBuses(direction)) {
        out << "  " << (direction == kInput ? "input " : "output ") << "\"" << toUtf8(vst3::fromSdkText(bus.name))
            << "\": " << (bus.busType == kMain ? "main" : "auxiliary") << ", " << bus.channelCount
            << (bus.channelCount == 1 ? " channel" : " channels") << ", "
            << ((bus.flags & BusInfo::kDefaultActive) ? "active" : "inactive") << " by default\n";
    }
}

int run(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        throw UsageError(args.empty() ? "missing bundle" : "too many arguments");
    const auto module = hosting::PluginModule::load(args[0]);
    std::ostream& out = std::cout;

    PFactoryInfo factory;
    if (module->factory()->getFactoryInfo(&factory) != kResultOk)
        throw ToolError("the factory gives no information about itself");
    out << "module: " << module->libraryPath().string() << "\n"
        << "factory: vendor \"" << field(factory.vendor, sizeof factory.vendor) << "\", url \""
        << field(factory.url, sizeof factory.url) << "\", e-mail \"" << field(factory.email, sizeof factory.email)
        << "\", flags " << factoryFlags(factory.flags) << "\n";

    const auto classes = module->classes();
    for (std::size_t index = 0; index < classes.size(); ++index) {
        const PClassInfo2& info = classes[index];
        out << "class " << index << ": \"" << field(info.name, sizeof info.name) << "\"\n"
            << "  category \"" << field(info.category, sizeof info.category) << "\", sub-categories \""
            << field(info.subCategories, sizeof info.subCategories) << "\"\n"
            << "  id " << classIdText(info.cid) << ", cardinality "
            << (info.cardinality == PClassInfo::kManyInstances ? std::string("many instances")
                                                               : std::to_string(info.cardinality))
            << ", class flags " << info.classFlags << "\n"
            << "  vendor \"" << field(info.vendor, sizeof info.vendor) << "\", version \""
            << field(info.version, sizeof info.version) << "\", sdk \""
            << field(info.sdkVersion, sizeof info.sdkVersion) << "\"\n";
    }

    hosting::PluginInstance plugin(*module);
    out << "buses:\n";
    printBuses(plugin, kInput, out);
    printBuses(plugin, kOutput, out);

    const ParameterDirectory parameters(*plugin.controller());
    out << "parameters:\n";
    for (const ParameterEntry& entry : parameters.entries()) {
        const double defaultPlain = parameters.toPlain(entry, entry.defaultNormalized);
        out << "  " << entry.id << " \"" << entry.title << "\" units \"" << entry.units << "\", range "
            << formatNumber(entry.minimumPlain) << " to " << formatNumber(entry.maximumPlain) << ", default "
            << formatNumber(defaultPlain) << " (normalized " << formatNumber(entry.defaultNormalized, 6) << ", shown \""
            << parameters.displayText(entry, entry.defaultNormalized) << "\"), steps " << entry.stepCount << ", flags "
            << parameterFlags(entry.flags) << "\n";
    }
    out.flush();
    return 0;
}

const CommandRegistration registration{
    {"info", "info BUNDLE", "show the factory, its classes, the buses and every parameter", &run, nullptr}};

} // namespace

} // namespace olventra::host
