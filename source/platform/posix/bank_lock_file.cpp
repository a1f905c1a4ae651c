#include "platform/bank_lock_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace olventra::platform {

BankLockFile::BankLockFile(const std::filesystem::path& lockPath)
{
    // Non-blocking open and a type check: a FIFO planted under the lock name must not hang us.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        file_ = fd;
        return;
    }
    busy_ = errno == EWOULDBLOCK || errno == EINTR;
    ::close(fd);
}

BankLockFile::~BankLockFile()
{
    if (file_ != noFile)
        ::close(static_cast<int>(file_)); // closing the last descriptor releases the flock
}

} // namespace olventra::platform
