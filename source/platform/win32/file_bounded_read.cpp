#include "platform/file_bounded_read.h"

#include <windows.h>

namespace olventra::platform {
namespace {

// Closes the handle when the read is done, whichever way it ends.
struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() { ::CloseHandle(handle); }
};

} // namespace

PathPresence pathPresence(const std::filesystem::path& path)
{
    // The attributes of the name itself: a link (reparse point) counts even when it leads nowhere.
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return PathPresence::present;
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathPresence::missing : PathPresence::error;
}

BoundedRead readRegularFile(const std::filesystem::path& path, std::size_t maxBytes)
{
    BoundedRead result;
    // Sharing everything lets a writer rename a new file over this one while it is read.
    const HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return result;
    const HandleCloser closer{file};

    // Only a file on disk: a pipe or a device in its place could block the caller.
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return result;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size) || size.QuadPart < 0 || static_cast<unsigned long long>(size.QuadPart) > maxBytes)
        return result;

    // One byte of room beyond the bound tells a file that grew since the size check from one
    // that fits.
    std::vector<unsigned char> bytes(maxBytes + 1);
    std::size_t filled = 0;
    for (;;) {
        const std::size_t room = bytes.size() - filled;
        const DWORD ask = room > MAXDWORD ? MAXDWORD : static_cast<DWORD>(room);
        DWORD got = 0;
        if (!::ReadFile(file, bytes.data() + filled, ask, &got, nullptr))
            return result;
        if (got == 0)
            break;
        filled += got;
        if (filled > maxBytes)
            return result;
    }
    bytes.resize(filled);
    result.bytes = std::move(bytes);
    result.ok = true;
    return result;
}

} // namespace olventra::platform
