#include "platform/bank_lock_file.h"

#include <windows.h>

namespace olventra::platform {

BankLockFile::BankLockFile(const std::filesystem::path& lockPath)
{
    // The name itself is opened, never what a link there leads to, and only a file on disk is
    // used: a pipe or a device in its place must not hang the caller.
    const HANDLE file = ::CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION information{};
    const DWORD notAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & notAFile) != 0) {
        ::CloseHandle(file);
        return;
    }
    // One byte at offset 0, tried once: a holder elsewhere is met with a retry on a later tick.
    OVERLAPPED at{};
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        file_ = reinterpret_cast<std::intptr_t>(file);
        return;
    }
    busy_ = ::GetLastError() == ERROR_LOCK_VIOLATION;
    ::CloseHandle(file);
}

BankLockFile::~BankLockFile()
{
    if (file_ == noFile)
        return;
    const auto file = reinterpret_cast<HANDLE>(file_);
    OVERLAPPED at{};
    ::UnlockFileEx(file, 0, 1, 0, &at);
    ::CloseHandle(file);
}

} // namespace olventra::platform
