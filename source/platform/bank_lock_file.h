#pragma once

#include <filesystem>

namespace olventra::platform {

// An exclusive advisory lock (flock) on a lock file, held for the object's lifetime. It keeps
// the reload-append-rename cycles of separate host processes from interleaving; within one
// process a mutex must serialise callers as well, since flock locks belong to the open file.
class BankLockFile
{
public:
    // Creates the lock file if needed and tries once, without waiting: the caller runs on the
    // host's UI thread, so a holder elsewhere is met with a retry on a later timer tick.
    explicit BankLockFile(const std::filesystem::path& lockPath);
    ~BankLockFile();

    BankLockFile(const BankLockFile&) = delete;
    BankLockFile& operator=(const BankLockFile&) = delete;

    bool locked() const { return fd_ >= 0; }
    // Not locked because another holder has the lock (worth a retry), rather than a lock file
    // that cannot be used at all.
    bool busy() const { return busy_; }

private:
    int fd_ = -1;
    bool busy_ = false;
};

} // namespace olventra::platform
