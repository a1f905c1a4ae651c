#include "platform/user_data_folder.h"

#include <windows.h>

#include <vector>

namespace olventra::platform {

std::filesystem::path userDataFolder()
{
    // The longest value an environment variable can hold, plus its terminator.
    std::vector<wchar_t> value(32768);
    const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 || length > 32767)
        return {};
    std::filesystem::path folder(std::wstring(value.data(), length));
    // A relative value would resolve against whatever folder the host happens to run in.
    if (!folder.is_absolute())
        return {};
    return folder;
}

} // namespace olventra::platform
