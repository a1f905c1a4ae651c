#include "platform/user_data_folder.h"

#include <cstdlib>
#include <string_view>

namespace olventra::platform {
namespace {

// A relative value would resolve against whatever folder the host happens to run in.
bool isAbsoluteSetting(const char* value)
{
    return value != nullptr && std::string_view(value).starts_with('/');
}

} // namespace

std::filesystem::path userDataFolder()
{
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); isAbsoluteSetting(dataHome))
        return std::filesystem::path(dataHome);
    if (const char* home = std::getenv("HOME"); isAbsoluteSetting(home))
        return std::filesystem::path(home) / ".local" / "share";
    return {};
}

} // namespace olventra::platform
