#include "hosting/plugin_module.h"

#include "pluginterfaces/base/smartpointer.h"

#include <cstring>

namespace olventra::hosting {

using namespace Steinberg;
namespace fs = std::filesystem;

PluginModule::PluginModule(fs::path libraryPath, void* handle, ExitFunction exit, IPluginFactory* factory)
    : libraryPath_(std::move(libraryPath)), handle_(handle), exit_(exit), factory_(factory)
{}

std::vector<PClassInfo2> PluginModule::classes() const
{
    std::vector<PClassInfo2> result;
    FUnknownPtr<IPluginFactory2> factory2(factory_);
    const int32 count = factory_->countClasses();
    for (int32 index = 0; index < count; ++index) {
        PClassInfo2 info;
        if (factory2 && factory2->getClassInfo2(index, &info) == kResultOk) {
            result.push_back(info);
            continue;
        }
        PClassInfo basic;
        if (factory_->getClassInfo(index, &basic) != kResultOk)
            continue;
        info = PClassInfo2(basic.cid, basic.cardinality, basic.category, basic.name, 0, nullptr, nullptr, nullptr,
                           nullptr);
        result.push_back(info);
    }
    return result;
}

std::optional<FUID> PluginModule::findClass(std::string_view category) const
{
    for (const PClassInfo2& info : classes()) {
        if (std::string_view(info.category, strnlen(info.category, sizeof(info.category))) == category)
            return FUID::fromTUID(info.cid);
    }
    return std::nullopt;
}

} // namespace olventra::hosting
