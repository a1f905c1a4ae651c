#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace olventra::platform {

enum class PathPresence { missing, present, error };

// Whether anything (of any type, a dangling link included) exists at the path.
PathPresence pathPresence(const std::filesystem::path& path);

struct BoundedRead {
    bool ok = false;
    std::vector<unsigned char> bytes;
};

// Reads a regular file of at most `maxBytes` bytes. The file is opened without blocking and
// checked before any read, so a FIFO or a device in its place is refused instead of stalling the
// caller; a file that is (or grows) larger than the bound is refused too.
BoundedRead readRegularFile(const std::filesystem::path& path, std::size_t maxBytes);

} // namespace olventra::platform
