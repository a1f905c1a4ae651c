#pragma once

#include <cstdint>
#include <filesystem>

namespace olventra::platform {

// An exclusive lock on a lock file (flock on Linux, LockFileEx on Windows), held for the object's
// lifetime. It keeps the reload-append-rename cycles of separate host processes from interleaving;
// within one process a mutex must serialise callers as well, since the lock belongs to the open
// file.
class BankLockFile
{
public:
    // Creates the lock file if needed and tries once, without waiting: the caller runs on the
    // host's UI thread, so a holder elsewhere is met with a retry on a later timer tick.
    explicit BankLockFile(const std::filesystem::path& lockPath);
    ~BankLockFile();

    BankLockFile(const BankLockFile&) = delete;
    BankLockFile& operator=(const BankLockFile&) = delete;

    bool locked() const { return file_ != noFile; }
    // Not locked because another holder has the lock (worth a retry), rather than a lock file
    // that cannot be used at all.
    bool busy() const { return busy_; }

private:
    // The open lock file: a descriptor on Linux, a HANDLE on Windows; both use -1 for none.
    static constexpr std::intptr_t noFile = -1;
    std::intptr_t file_ = noFile;
    bool busy_ = false;
};

} // namespace olventra::platform
