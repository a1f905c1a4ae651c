/*
 * Asks the dynamic loader which module contains an address and returns the file name it recorded.
 */
#include "platform/loaded_module.h"

#include <dlfcn.h>

namespace olventra::platform {

std::filesystem::path loadedModuleFile(const void* address)
{
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

} // namespace olventra::platform
