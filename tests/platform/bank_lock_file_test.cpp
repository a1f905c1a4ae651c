#include "platform/bank_lock_file.h"

#include "support/temporary_data_home.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace olventra::platform {
namespace {

class BankLockFileTest : public ::testing::Test
{
protected:
    std::filesystem::path lockPath() const { return folder.root() / "presets.lock"; }

    testing::TemporaryDataHome folder;
};

TEST_F(BankLockFileTest, AnotherProcessIsToldBusyUntilTheHolderLetsGo)
{
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        BankLockFile held(lockPath());
        const char state = held.locked() ? 'y' : 'n';
        (void)!::write(ready[1], &state, 1);
        char go;
        (void)!::read(release[0], &go, 1);
        ::_exit(0);
    }
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ASSERT_EQ(state, 'y');

    {
        const BankLockFile blocked(lockPath());
        EXPECT_FALSE(blocked.locked()) << "the child holds the lock";
        EXPECT_TRUE(blocked.busy()) << "worth a retry";
    }
    (void)!::write(release[1], "x", 1);
    int result = 0;
    ASSERT_EQ(::waitpid(child, &result, 0), child);
    const BankLockFile free(lockPath());
    EXPECT_TRUE(free.locked());
    EXPECT_FALSE(free.busy());
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
}

TEST_F(BankLockFileTest, NonRegularLockFileIsRefusedWithoutBlocking)
{
    ASSERT_EQ(::mkfifo(lockPath().c_str(), 0600), 0);
    ::alarm(20);
    const BankLockFile lock(lockPath());
    ::alarm(0);
    EXPECT_FALSE(lock.locked());
    EXPECT_FALSE(lock.busy()) << "no retry can help";
    EXPECT_TRUE(std::filesystem::is_fifo(lockPath()));
}

} // namespace
} // namespace olventra::platform
