#include "platform/file_bounded_read.h"

#include "support/temporary_data_home.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace olventra::platform {
namespace {

using testing::Bytes;

class BoundedReadTest : public ::testing::Test
{
protected:
    std::filesystem::path path(const char* name) const { return folder.root() / name; }

    testing::TemporaryDataHome folder;
};

TEST_F(BoundedReadTest, RegularFileWithinBoundIsRead)
{
    const Bytes bytes{1, 2, 3, 4, 5};
    testing::writeFileBytes(path("five"), bytes);
    for (std::size_t bound : {5u, 6u, 1000u}) {
        const BoundedRead read = readRegularFile(path("five"), bound);
        EXPECT_TRUE(read.ok) << bound;
        EXPECT_EQ(read.bytes, bytes);
    }
    testing::writeFileBytes(path("empty"), {});
    const BoundedRead empty = readRegularFile(path("empty"), 4);
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.bytes.empty());
}

TEST_F(BoundedReadTest, LargerThanBoundIsRefused)
{
    testing::writeFileBytes(path("five"), Bytes(5, 7));
    EXPECT_FALSE(readRegularFile(path("five"), 4).ok);
}

TEST_F(BoundedReadTest, NonRegularFilesAreRefusedWithoutBlocking)
{
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(path("folder"));
    std::filesystem::create_symlink(path("fifo"), path("link-to-fifo"));
    ::alarm(20); // a blocked open or read fails the test instead of hanging the run
    for (const char* name : {"fifo", "folder", "link-to-fifo", "missing"})
        EXPECT_FALSE(readRegularFile(path(name), 100).ok) << name;
    EXPECT_FALSE(readRegularFile("/dev/zero", 100).ok);
    ::alarm(0);
}

TEST_F(BoundedReadTest, PresenceTellsMissingFromAnything)
{
    testing::writeFileBytes(path("file"), {1});
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(path("nowhere"), path("dangling"));
    EXPECT_EQ(pathPresence(path("file")), PathPresence::present);
    EXPECT_EQ(pathPresence(path("fifo")), PathPresence::present);
    EXPECT_EQ(pathPresence(path("dangling")), PathPresence::present);
    EXPECT_EQ(pathPresence(path("missing")), PathPresence::missing);
    EXPECT_EQ(pathPresence(path("file") / "below"), PathPresence::error) << "a file where a folder should be";
}

} // namespace
} // namespace olventra::platform
