#include "presets/bank_path.h"

#include "platform/user_data_folder.h"

namespace olventra::presets {

std::filesystem::path bankFolder()
{
    const std::filesystem::path data = platform::userDataFolder();
    if (data.empty())
        return {};
    return data / "BRIMaudio" / "OLVENTRA";
}

std::filesystem::path presetPath(int version)
{
    const std::filesystem::path folder = bankFolder();
    if (folder.empty())
        return {};
    switch (version) {
    case 1:
        return folder / "presets.olv1";
    case 2:
        return folder / "presets.olv2";
    case 3:
        return folder / "presets.olv3";
    default:
        return folder / "presets.olv4";
    }
}

std::filesystem::path bankLockPath()
{
    const std::filesystem::path folder = bankFolder();
    return folder.empty() ? folder : folder / "presets.lock";
}

} // namespace olventra::presets
