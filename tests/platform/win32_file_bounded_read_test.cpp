/*
 * Runs readRegularFile and pathPresence against real files, folders, a device and a named pipe.
 * The fixture gives each test a fresh temporary folder; files are written there with the testing
 * helper and then read back under a byte bound. A read reports success through `ok` separately
 * from its bytes, and the refusal cases check `ok` alone.
 */
#include "platform/file_bounded_read.h"

#include "support/temporary_data_home.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace olventra::platform {
namespace {

using testing::Bytes;

class Win32BoundedReadTest : public ::testing::Test
{
protected:
    std::filesystem::path path(const wchar_t* name) const { return folder.root() / name; }

    testing::TemporaryDataHome folder;
};

TEST_F(Win32BoundedReadTest, ReadsARegularFileUpToTheBound)
{
    const Bytes bytes{1, 2, 3, 4};
    testing::writeFileBytes(path(L"bank"), bytes);
    // The bound is inclusive: four bytes fit a bound of 4, while a bound of 3 makes the read fail.
    const BoundedRead fits = readRegularFile(path(L"bank"), 4);
    EXPECT_TRUE(fits.ok);
    EXPECT_EQ(fits.bytes, bytes);
    EXPECT_FALSE(readRegularFile(path(L"bank"), 3).ok) << "one byte over the bound";

    testing::writeFileBytes(path(L"empty"), {});
    const BoundedRead empty = readRegularFile(path(L"empty"), 4);
    // `ok` is what tells an empty file from a refused one.
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.bytes.empty());
}

TEST_F(Win32BoundedReadTest, NonAsciiNamesReachTheFile)
{
    // U+5F20 has no place in a Western code page, so a narrowed name would miss the file.
    const std::filesystem::path name = path(L"J\u00FCrgen \u5F20.opreset");
    testing::writeFileBytes(name, Bytes{9});
    const BoundedRead read = readRegularFile(name, 16);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.bytes, Bytes{9});
}

TEST_F(Win32BoundedReadTest, WhatIsNoRegularFileIsRefusedWithoutBlocking)
{
    std::filesystem::create_directory(path(L"folder"));
    EXPECT_FALSE(readRegularFile(path(L"folder"), 16).ok);
    EXPECT_FALSE(readRegularFile(path(L"missing"), 16).ok);
    EXPECT_FALSE(readRegularFile(L"\\\\.\\NUL", 16).ok) << "a device";

    // A pipe with a server that never writes: reading it would wait forever.
    const std::wstring pipeName = L"\\\\.\\pipe\\olventra-bounded-read-" + std::to_wstring(::GetCurrentProcessId());
    // Outbound means the client end is the reading one. The server handle stays open across the
    // read, since the pipe's name would vanish with it.
    const HANDLE server =
        ::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 16, 16, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(readRegularFile(pipeName, 16).ok);
    ::CloseHandle(server);
}

TEST_F(Win32BoundedReadTest, PresenceTellsMissingFromPresent)
{
    testing::writeFileBytes(path(L"file"), Bytes{1});
    std::filesystem::create_directory(path(L"folder"));
    EXPECT_EQ(pathPresence(path(L"file")), PathPresence::present);
    EXPECT_EQ(pathPresence(path(L"folder")), PathPresence::present) << "anything counts";
    EXPECT_EQ(pathPresence(path(L"missing")), PathPresence::missing);
    EXPECT_EQ(pathPresence(path(L"missing") / L"below"), PathPresence::missing) << "a missing folder too";
}

} // namespace
} // namespace olventra::platform
