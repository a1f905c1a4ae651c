#include "platform/bank_lock_file.h"

#include "support/temporary_data_home.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace olventra::platform {
namespace {

class Win32BankLockFileTest : public ::testing::Test
{
protected:
    std::filesystem::path lockPath() const { return folder.root() / "presets.lock"; }

    testing::TemporaryDataHome folder;
};

TEST_F(Win32BankLockFileTest, AnotherHolderIsToldBusyAtOnceUntilTheHolderLetsGo)
{
    {
        const BankLockFile held(lockPath());
        ASSERT_TRUE(held.locked());
        EXPECT_TRUE(std::filesystem::is_regular_file(lockPath())) << "created when missing";

        // LockFileEx locks belong to the handle, so a second open file is another holder.
        const BankLockFile blocked(lockPath());
        EXPECT_FALSE(blocked.locked()) << "the first one holds the lock";
        EXPECT_TRUE(blocked.busy()) << "worth a retry";
    }
    const BankLockFile free(lockPath());
    EXPECT_TRUE(free.locked());
    EXPECT_FALSE(free.busy());
}

// The names a holder process is given: the lock file, and the events it signals when it holds the
// lock and waits on before it lets go.
constexpr const wchar_t* holderPathVariable = L"OLVENTRA_TEST_LOCK_HOLDER_PATH";
constexpr const wchar_t* holderEventsVariable = L"OLVENTRA_TEST_LOCK_HOLDER_EVENTS";

std::wstring variable(const wchar_t* name)
{
    wchar_t value[1024] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// Run only as the child of the case below (this program started again with a filter).
TEST(Win32BankLockFileHolder, HoldsTheLockUntilReleased)
{
    const std::wstring path = variable(holderPathVariable);
    const std::wstring events = variable(holderEventsVariable);
    if (path.empty() || events.empty())
        GTEST_SKIP() << "only as the holder process of another case";
    const HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, (events + L"-ready").c_str());
    const HANDLE release = ::OpenEventW(SYNCHRONIZE, FALSE, (events + L"-release").c_str());
    ASSERT_TRUE(ready != nullptr && release != nullptr);
    const BankLockFile held(path);
    ASSERT_TRUE(held.locked());
    ::SetEvent(ready);
    EXPECT_EQ(::WaitForSingleObject(release, 60000), WAIT_OBJECT_0);
    ::CloseHandle(ready);
    ::CloseHandle(release);
}

TEST_F(Win32BankLockFileTest, ALockHeldByAnotherProcessIsBusyUntilItLetsGo)
{
    const std::wstring events = L"olventra-lock-test-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, (events + L"-ready").c_str());
    const HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, (events + L"-release").c_str());
    ASSERT_TRUE(ready != nullptr && release != nullptr);

    wchar_t program[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
    std::wstring commandLine =
        L"\"" + std::wstring(program) + L"\" --gtest_filter=Win32BankLockFileHolder.HoldsTheLockUntilReleased";
    ::SetEnvironmentVariableW(holderPathVariable, lockPath().c_str());
    ::SetEnvironmentVariableW(holderEventsVariable, events.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const BOOL started =
        ::CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
    ::SetEnvironmentVariableW(holderPathVariable, nullptr);
    ::SetEnvironmentVariableW(holderEventsVariable, nullptr);
    ASSERT_TRUE(started);

    const HANDLE readyOrGone[] = {ready, child.hProcess};
    ASSERT_EQ(::WaitForMultipleObjects(2, readyOrGone, FALSE, 60000), WAIT_OBJECT_0) << "the holder locked";
    {
        const BankLockFile blocked(lockPath());
        EXPECT_FALSE(blocked.locked()) << "the child holds the lock";
        EXPECT_TRUE(blocked.busy()) << "worth a retry";
    }
    ::SetEvent(release);
    ASSERT_EQ(::WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    ::GetExitCodeProcess(child.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u) << "the holder's own checks passed";
    EXPECT_TRUE(BankLockFile(lockPath()).locked()) << "free once the holder has gone";
    for (HANDLE handle : {child.hProcess, child.hThread, ready, release})
        ::CloseHandle(handle);
}

TEST_F(Win32BankLockFileTest, AFolderInItsPlaceIsRefusedAndNotWorthARetry)
{
    std::filesystem::create_directory(lockPath());
    const BankLockFile lock(lockPath());
    EXPECT_FALSE(lock.locked());
    EXPECT_FALSE(lock.busy()) << "no retry can help";
    EXPECT_TRUE(std::filesystem::is_directory(lockPath()));
}

} // namespace
} // namespace olventra::platform
