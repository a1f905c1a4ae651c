#include "platform/file_atomic_write.h"

#include "platform/file_publish.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
    const std::filesystem::path temporary = temporaryPathFor(target);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    if (!stepPasses(WriteStep::created)) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    if (!writeAndClose(fd, bytes)) {
        ::unlink(temporary.c_str());
        return false;
    }

    const bool published =
        stepPasses(WriteStep::renaming) &&
        (replace ? ::rename(temporary.c_str(), target.c_str()) == 0 : publishWithoutReplacing(temporary, target));
    if (!published) {
        ::unlink(temporary.c_str());
        return false;
    }
    stepPasses(WriteStep::renamed);
    syncFolder(target.parent_path());
    return true;
}

void setWriteStepHookForTesting(WriteStepHook hook)
{
    stepHook.store(hook, std::memory_order_release);
}

} // namespace olventra::platform
