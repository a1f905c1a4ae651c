#include "editor/bundle_resources.h"

#include "platform/loaded_module.h"

#include <system_error>

namespace olventra::vst3 {

std::filesystem::path bundleResourceFolder()
{
    const std::filesystem::path loaded =
        platform::loadedModuleFile(reinterpret_cast<const void*>(&bundleResourceFolder));
    if (loaded.empty())
        return {};
    std::error_code error;
    const std::filesystem::path library = std::filesystem::canonical(loaded, error);
    if (error)
        return {};
    return library.parent_path().parent_path() / "Resources";
}

} // namespace olventra::vst3
