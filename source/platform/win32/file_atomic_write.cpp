#include "platform/file_atomic_write.h"

#include "platform/file_publish.h"
#include "platform/temporary_name.h"

#include <windows.h>

#include <atomic>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace olventra::platform {
namespace {

namespace fs = std::filesystem;

std::atomic<WriteStepHook> stepHook{nullptr};

bool stepPasses(WriteStep step)
{
    const WriteStepHook hook = stepHook.load(std::memory_order_acquire);
    return hook == nullptr || hook(step);
}

// Names are compared as UTF-8, the tree's own encoding.
std::string utf8Name(const fs::path& path)
{
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

// All bytes in one call, forced to disk, then closed; the close counts too.
bool writeAndClose(HANDLE file, std::span<const unsigned char> bytes)
{
    DWORD written = 0;
    const bool fits = bytes.size() <= MAXDWORD;
    const bool synced = fits && ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                        written == bytes.size() && stepPasses(WriteStep::written) && ::FlushFileBuffers(file) &&
                        stepPasses(WriteStep::synced);
    const bool closed = ::CloseHandle(file) != 0;
    return synced && closed && stepPasses(WriteStep::closed);
}

// The file a replacing write puts its bytes into: the target, or the file a link there leads to;
// nullopt for a dangling link, something that is not a regular file, or a status error.
std::optional<fs::path> replacedDestination(const fs::path& target)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    if (status.type() == fs::file_type::not_found)
        return target;
    if (error)
        return std::nullopt;
    fs::path destination = target;
    if (fs::is_symlink(status)) {
        destination = fs::canonical(target, error);
        if (error)
            return std::nullopt;
    }
    if (!fs::is_regular_file(destination, error) || error)
        return std::nullopt;
    return destination;
}

// Whether the process with this id has ended (or never ran); our own process never has.
bool processIsGone(unsigned long long id)
{
    if (id > MAXDWORD)
        return true;
    const auto pid = static_cast<DWORD>(id);
    if (pid == ::GetCurrentProcessId())
        return false;
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr)
        return ::GetLastError() == ERROR_INVALID_PARAMETER; // no such process; denied means alive
    DWORD exitCode = 0;
    const bool ended = ::GetExitCodeProcess(process, &exitCode) && exitCode != STILL_ACTIVE;
    ::CloseHandle(process);
    return ended;
}

// Removes the abandoned temporary files of writes of `file` from its folder.
void removeAbandonedBeside(const fs::path& file)
{
    const std::string fileName = utf8Name(file);
    std::error_code error;
    std::vector<fs::path> abandoned;
    for (fs::directory_iterator entry(file.parent_path().empty() ? fs::path(".") : file.parent_path(), error), end;
         !error && entry != end; entry.increment(error)) {
        const std::optional<unsigned long long> writer = writerOfTemporaryName(utf8Name(entry->path()), fileName);
        if (writer && processIsGone(*writer))
            abandoned.push_back(entry->path());
    }
    for (const fs::path& path : abandoned) {
        // Only a plain file: never a folder, and never a link or what it leads to.
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0)
            ::DeleteFileW(path.c_str());
    }
}

// How long a replace waits for readers of the target to let go. Windows will not move a file onto
// one that is open, and another editor loading the bank holds it for one bounded read of at most
// a few kilobytes; a reader that keeps it longer makes the write fail as any other refusal does.
constexpr ULONGLONG readerPatienceMs = 50;

bool replaceWithMove(const fs::path& from, const fs::path& to)
{
    const ULONGLONG deadline = ::GetTickCount64() + readerPatienceMs;
    for (;;) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = ::GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || ::GetTickCount64() >= deadline)
            return false;
        ::Sleep(1);
    }
}

} // namespace

fs::path temporaryPathFor(const fs::path& target)
{
    std::wstring name = target.filename().wstring();
    name += L".tmp-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetCurrentThreadId()) +
            L"-" + std::to_wstring(::GetTickCount64());
    return target.parent_path() / name;
}

bool writeFile(const fs::path& target, std::span<const unsigned char> bytes, bool replace)
{
    fs::path destination = target;
    if (replace) {
        std::optional<fs::path> replaced = replacedDestination(target);
        if (!replaced)
            return false;
        destination = std::move(*replaced);
    }
    const fs::path temporary = temporaryPathFor(destination);
    const HANDLE file =
        ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    if (!stepPasses(WriteStep::created)) {
        ::CloseHandle(file);
        ::DeleteFileW(temporary.c_str());
        return false;
    }
    if (!writeAndClose(file, bytes)) {
        ::DeleteFileW(temporary.c_str());
        return false;
    }

    // Write-through: the move is on disk when the call returns, as the folder sync does on Linux.
    const bool published =
        stepPasses(WriteStep::renaming) &&
        (replace ? replaceWithMove(temporary, destination) : publishWithoutReplacing(temporary, destination));
    if (!published) {
        ::DeleteFileW(temporary.c_str());
        return false;
    }
    stepPasses(WriteStep::renamed);
    return true;
}

void removeAbandonedTemporaryFiles(const fs::path& target)
{
    removeAbandonedBeside(target);
    const std::optional<fs::path> destination = replacedDestination(target);
    if (destination && *destination != target)
        removeAbandonedBeside(*destination);
}

void setWriteStepHookForTesting(WriteStepHook hook)
{
    stepHook.store(hook, std::memory_order_release);
}

} // namespace olventra::platform
