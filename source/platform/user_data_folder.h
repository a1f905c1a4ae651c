#pragma once

#include <filesystem>

namespace olventra::platform {

// The per-user data folder: $XDG_DATA_HOME when it is set and absolute, else $HOME/.local/share
// when HOME is absolute. Empty when neither gives a usable folder.
std::filesystem::path userDataFolder();

} // namespace olventra::platform
