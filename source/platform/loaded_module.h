#pragma once

#include <filesystem>

namespace olventra::platform {

// The file of the loaded module (the program or a shared object) that holds `address`, as the
// loader named it when it loaded it (it may be relative or go through links); empty when that
// cannot be told.
std::filesystem::path loadedModuleFile(const void* address);

} // namespace olventra::platform
