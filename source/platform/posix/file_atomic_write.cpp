#include "platform/file_atomic_write.h"

#include "platform/file_publish.h"
#include "platform/temporary_name.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace olventra::platform {
namespace {

std::atomic<WriteStepHook> stepHook{nullptr};

bool stepPasses(WriteStep step)
{
    const WriteStepHook hook = stepHook.load(std::memory_order_acquire);
    return hook == nullptr || hook(step);
}

// Linux may write fewer bytes than asked; keep going until all are out or a real error occurs.
bool writeAll(int fd, std::span<const unsigned char> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Makes the rename itself durable; the file's bytes are already on disk by then.
void syncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool writeAndClose(int fd, std::span<const unsigned char> bytes)
{
    const bool synced =
        writeAll(fd, bytes) && stepPasses(WriteStep::written) && ::fsync(fd) == 0 && stepPasses(WriteStep::synced);
    // close can report a deferred write error, so its result counts.
    const bool closed = ::close(fd) == 0;
    return synced && closed && stepPasses(WriteStep::closed);
}

// The file a replacing write puts its bytes into, and the permission bits it keeps.
struct Destination {
    std::filesystem::path path;
    std::optional<mode_t> mode; // none for a new file
};

// Follows a link to the file it leads to; nullopt for a dangling or looping link, something that
// is not a regular file, or a status error.
std::optional<Destination> replacedDestination(const std::filesystem::path& target)
{
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return Destination{target, std::nullopt};
        return std::nullopt;
    }
    Destination destination{target, std::nullopt};
    if (S_ISLNK(info.st_mode)) {
        std::error_code error;
        destination.path = std::filesystem::canonical(target, error);
        if (error || ::stat(destination.path.c_str(), &info) != 0)
            return std::nullopt;
    }
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    destination.mode = info.st_mode & 07777;
    return destination;
}

// The writer's process id from a temporary name of `targetName`, when it can be a process id here.
std::optional<pid_t> writerOfTemporaryFile(std::string_view name, std::string_view targetName)
{
    const std::optional<unsigned long long> writer = writerOfTemporaryName(name, targetName);
    if (!writer || *writer > INT_MAX)
        return std::nullopt;
    return static_cast<pid_t>(*writer);
}

bool processIsGone(pid_t pid)
{
    // EPERM means it runs under another user: alive.
    return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the abandoned temporary files of writes of `file` from its folder; `file` itself is
// not followed.
void removeAbandonedBeside(const std::filesystem::path& file)
{
    const std::string fileName = file.filename().string();
    const std::filesystem::path folder = file.parent_path();
    const int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    std::vector<std::string> abandoned;
    if (DIR* listing = ::fdopendir(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0)); listing != nullptr) {
        while (const dirent* entry = ::readdir(listing)) {
            const std::optional<pid_t> writer = writerOfTemporaryFile(entry->d_name, fileName);
            if (writer && processIsGone(*writer))
                abandoned.emplace_back(entry->d_name);
        }
        ::closedir(listing);
    }
    for (const std::string& name : abandoned) {
        // Only a regular file of our own; unlinkat removes a name and never follows a link.
        struct stat info {};
        if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid())
            ::unlinkat(folderFd, name.c_str(), 0);
    }
    ::close(folderFd);
}

} // namespace

std::filesystem::path temporaryPathFor(const std::filesystem::path& target)
{
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    std::string name = target.filename().string();
    name +=
        ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(::gettid()) + "-" + std::to_string(milliseconds);
    return target.parent_path() / name;
}

bool writeFile(const std::filesystem::path& target, std::span<const unsigned char> bytes, bool replace)
{
    Destination destination{target, std::nullopt};
    if (replace) {
        std::optional<Destination> replaced = replacedDestination(target);
        if (!replaced)
            return false;
        destination = std::move(*replaced);
    }
    const std::filesystem::path temporary = temporaryPathFor(destination.path);
    // Private until it carries the replaced file's bits, so it is never readable more widely.
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, destination.mode ? 0600 : 0644);
    if (fd < 0)
        return false;
    if ((destination.mode && ::fchmod(fd, *destination.mode) != 0) || !stepPasses(WriteStep::created)) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    if (!writeAndClose(fd, bytes)) {
        ::unlink(temporary.c_str());
        return false;
    }

    const bool published =
        stepPasses(WriteStep::renaming) && (replace ? ::rename(temporary.c_str(), destination.path.c_str()) == 0
                                                    : publishWithoutReplacing(temporary, destination.path));
    if (!published) {
        ::unlink(temporary.c_str());
        return false;
    }
    stepPasses(WriteStep::renamed);
    syncFolder(destination.path.parent_path());
    return true;
}

void removeAbandonedTemporaryFiles(const std::filesystem::path& target)
{
    // Writes before the bank became a link left theirs beside the link.
    removeAbandonedBeside(target);
    const std::optional<Destination> destination = replacedDestination(target);
    if (destination && destination->path != target)
        removeAbandonedBeside(destination->path);
}

void setWriteStepHookForTesting(WriteStepHook hook)
{
    stepHook.store(hook, std::memory_order_release);
}

} // namespace olventra::platform
