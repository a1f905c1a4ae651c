#pragma once

#include <filesystem>

namespace olventra::platform {

// The per-user data folder. Linux: $XDG_DATA_HOME when it is set and absolute, else
// $HOME/.local/share when HOME is absolute. Windows: %LOCALAPPDATA% when it is set, absolute and
// at most 32767 characters long. Empty when none gives a usable folder.
std::filesystem::path userDataFolder();

} // namespace olventra::platform
