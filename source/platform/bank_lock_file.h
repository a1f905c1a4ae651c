#pragma once

#include <chrono>
#include <filesystem>

namespace olventra::platform {

// An exclusive advisory lock (flock) on a lock file, held for the object's lifetime. It keeps
// the reload-append-rename cycles of separate host processes from interleaving; within one
// process a mutex must serialise callers as well, since flock locks belong to the open file.
class BankLockFile
{
public:
    // Creates the lock file if needed and waits at most `patience` for the lock, so a stuck
    // holder elsewhere cannot freeze the caller's thread.
    BankLockFile(const std::filesystem::path& lockPath, std::chrono::milliseconds patience);
    ~BankLockFile();

    BankLockFile(const BankLockFile&) = delete;
    BankLockFile& operator=(const BankLockFile&) = delete;

    bool locked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace olventra::platform
