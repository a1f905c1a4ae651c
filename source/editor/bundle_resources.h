#pragma once

#include <filesystem>

namespace olventra::vst3 {

// The bundle's "Contents/Resources" folder, found from the shared object this code lives in
// (Contents/x86_64-linux/OLVENTRA.so). Empty when that cannot be told.
std::filesystem::path bundleResourceFolder();

} // namespace olventra::vst3
