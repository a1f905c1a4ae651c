/*
 * Tells whether a path exists and reads a regular file whole, up to a byte limit.
 */
#include "platform/file_bounded_read.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace olventra::platform {

PathPresence pathPresence(const std::filesystem::path& path)
{
    struct stat info {};
    // lstat does not follow links, so a dangling link counts as present.
    if (::lstat(path.c_str(), &info) == 0)
        return PathPresence::present;
    return errno == ENOENT ? PathPresence::missing : PathPresence::error;
}

BoundedRead readRegularFile(const std::filesystem::path& path, std::size_t maxBytes)
{
    BoundedRead result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return result;

    struct stat info {};
    // Checked on the open descriptor, so the type and size belong to the very file that is read.
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!regular || static_cast<std::size_t>(info.st_size) > maxBytes) {
        ::close(fd);
        return result;
    }

    // One byte of room beyond the bound tells a file that grew since fstat from one that fits.
    std::vector<unsigned char> bytes(maxBytes + 1);
    std::size_t filled = 0;
    for (;;) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return result;
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
        // With maxBytes 10 the buffer holds 11: a 10-byte file leaves room for the read that
        // returns 0, while an eleventh byte ends here.
        if (filled > maxBytes) {
            ::close(fd);
            return result;
        }
    }
    ::close(fd);
    bytes.resize(filled);
    result.bytes = std::move(bytes);
    result.ok = true;
    return result;
}

} // namespace olventra::platform
