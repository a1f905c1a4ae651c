#include "editor/bundle_resources.h"

#include <dlfcn.h>

#include <system_error>

namespace olventra::vst3 {

std::filesystem::path bundleResourceFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&bundleResourceFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::error_code error;
    const std::filesystem::path library = std::filesystem::canonical(info.dli_fname, error);
    if (error)
        return {};
    return library.parent_path().parent_path() / "Resources";
}

} // namespace olventra::vst3
