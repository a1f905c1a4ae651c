// Replacing a file that a reader has open: Windows refuses to move a file onto one that is open
// (even when the reader shares deletion), and another editor loading the bank holds it open for
// one short read. The replace waits that read out; a reader that keeps the file refuses it cleanly.
#include "platform/file_atomic_write.h"

#include "support/temporary_data_home.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace olventra::platform {
namespace {

using testing::Bytes;

std::filesystem::path readTarget;
std::atomic<HANDLE> reader{INVALID_HANDLE_VALUE};

// Just before the move, a reader opens the target as the bank's reader does.
bool openReaderBeforeTheMove(WriteStep step)
{
    if (step == WriteStep::renaming)
        reader = ::CreateFileW(readTarget.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return true;
}

TEST(Win32ReplaceWhileRead, AShortReadIsWaitedOutAndAReaderThatStaysRefusesCleanly)
{
    struct Case {
        const char* what;
        int readerHoldsMs; // -1: until the write has returned
        bool replaced;
    };
    const Case cases[] = {{"a read of 5 ms", 5, true}, {"a reader that stays", -1, false}};
    for (const Case& c : cases) {
        testing::TemporaryDataHome folder;
        readTarget = folder.root() / "presets.olv4";
        const Bytes old{1, 2, 3};
        const Bytes fresh{4, 5, 6, 7};
        testing::writeFileBytes(readTarget, old);
        setWriteStepHookForTesting(openReaderBeforeTheMove);
        std::thread letGo;
        if (c.readerHoldsMs >= 0) {
            // The reader lets go after its read while the writer is already trying to move.
            letGo = std::thread([hold = c.readerHoldsMs] {
                while (reader == INVALID_HANDLE_VALUE)
                    std::this_thread::yield();
                std::this_thread::sleep_for(std::chrono::milliseconds(hold));
                ::CloseHandle(reader);
            });
        }
        const bool written = writeFile(readTarget, fresh, true);
        setWriteStepHookForTesting(nullptr);
        if (letGo.joinable())
            letGo.join();
        else
            ::CloseHandle(reader);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE) << c.what << ": the reader opened the file";
        reader = INVALID_HANDLE_VALUE;
        EXPECT_EQ(written, c.replaced) << c.what;
        EXPECT_EQ(testing::readFileBytes(readTarget), c.replaced ? fresh : old) << c.what;
        EXPECT_TRUE(testing::filesContaining(folder.root(), ".tmp-").empty()) << c.what;
    }
}

} // namespace
} // namespace olventra::platform
