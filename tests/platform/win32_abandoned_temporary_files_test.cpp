#include "platform/file_atomic_write.h"

#include "support/temporary_data_home.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace olventra::platform {
namespace {

using testing::Bytes;

// The id of a process that has ended: this program, started again to list its cases.
DWORD endedProcessId()
{
    wchar_t program[MAX_PATH] = {};
    if (::GetModuleFileNameW(nullptr, program, MAX_PATH) == 0)
        return 0;
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --gtest_list_tests";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!::CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &child))
        return 0;
    ::WaitForSingleObject(child.hProcess, 60000);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    return child.dwProcessId;
}

TEST(Win32AbandonedTemporaryFiles, OnlyOurNamedFilesOfEndedWritersGo)
{
    testing::TemporaryDataHome folder;
    const std::filesystem::path bank = folder.root() / "presets.olv4";
    testing::writeFileBytes(bank, Bytes{4});
    const DWORD ended = endedProcessId();
    ASSERT_NE(ended, 0u);
    const std::string gone = std::to_string(ended);
    const std::string alive = std::to_string(::GetCurrentProcessId());

    const std::string abandoned = "presets.olv4.tmp-" + gone + "-1-2";
    const std::string kept[] = {
        "presets.olv4.tmp-" + alive + "-1-2", // a writer still running (this one)
        "presets.olv4.tmp-" + gone + "-1",    // not a name the writer gives
        "presets.olv3.tmp-" + gone + "-1-2",  // another file's
    };
    testing::writeFileBytes(folder.root() / abandoned, Bytes{1});
    for (const std::string& name : kept)
        testing::writeFileBytes(folder.root() / name, Bytes{1});
    const std::string folderName = "presets.olv4.tmp-" + gone + "-3-4";
    std::filesystem::create_directory(folder.root() / folderName);

    removeAbandonedTemporaryFiles(bank);

    EXPECT_FALSE(std::filesystem::exists(folder.root() / abandoned));
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::exists(folder.root() / name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(folder.root() / folderName)) << "only files";
    EXPECT_EQ(testing::readFileBytes(bank), Bytes{4});
}

TEST(Win32AtomicWrite, ReplacesAFileInAFolderWithANonAsciiName)
{
    // UTF-8 inside, wide at the system: the folder's name must reach CreateFileW and MoveFileExW.
    testing::TemporaryDataHome folder;
    const std::filesystem::path bank = folder.root() / L"J\u00FCrgen \u5F20" / "presets.olv4";
    std::filesystem::create_directories(bank.parent_path());
    testing::writeFileBytes(bank, Bytes{1});
    EXPECT_TRUE(writeFile(bank, Bytes{2, 2}, true));
    EXPECT_EQ(testing::readFileBytes(bank), (Bytes{2, 2}));
    EXPECT_FALSE(writeFile(bank, Bytes{3}, false)) << "never replaced without asking";
    EXPECT_EQ(testing::readFileBytes(bank), (Bytes{2, 2}));
    EXPECT_TRUE(testing::filesContaining(bank.parent_path(), ".tmp-").empty());
}

} // namespace
} // namespace olventra::platform
