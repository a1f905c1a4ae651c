// The preset bank on Windows: in the per-user folder under %LOCALAPPDATA%, in the same bytes as
// on Linux, replaced whole or not at all.
#include "presets/bank_store.h"

#include "bank_bytes.h"
#include "platform/bank_lock_file.h"
#include "platform/file_atomic_write.h"
#include "presets/preset_status.h"

#include <gtest/gtest.h>

namespace olventra::presets {
namespace {

using testing::asciiName;
using testing::Bytes;
using testing::distinctSettings;
using testing::version4Bank;

class Win32BankStoreTest : public ::testing::Test
{
protected:
    testing::TemporaryDataHome home;
};

TEST_F(Win32BankStoreTest, TheFirstSaveWritesTheBankUnderLocalAppData)
{
    BankStore store;
    ASSERT_TRUE(store.loadBank());
    const BankOutcome outcome = store.saveBank(u"  Vox  ", distinctSettings(1));
    EXPECT_EQ(outcome.status, status::saved);
    EXPECT_EQ(outcome.presetId, 17);
    // The bytes a Linux build writes for the same preset.
    EXPECT_EQ(testing::readFileBytes(home.root() / "BRIMaudio" / "OLVENTRA" / "presets.olv4"),
              version4Bank({{distinctSettings(1), u"Vox"}}));
    EXPECT_TRUE(testing::filesContaining(home.bankFolder(), ".tmp-").empty());
}

TEST_F(Win32BankStoreTest, ABankWrittenElsewhereLoadsAndGrowsByOneRow)
{
    const Bytes written = version4Bank({{distinctSettings(2), u"Bass \u00C4"}, {distinctSettings(3), u"Drums"}});
    testing::writeFileBytes(home.bankFile(4), written);
    BankStore store;
    ASSERT_TRUE(store.loadBank());
    ASSERT_EQ(store.userNames(), (std::vector<std::u16string>{u"Bass \u00C4", u"Drums"}));
    EXPECT_EQ(store.presets()[18], distinctSettings(3));

    EXPECT_EQ(store.saveBank(u"", distinctSettings(4)).status, status::saved);
    EXPECT_EQ(testing::readFileBytes(home.bankFile(4)), version4Bank({{distinctSettings(2), u"Bass \u00C4"},
                                                                      {distinctSettings(3), u"Drums"},
                                                                      {distinctSettings(4), asciiName("USER 003")}}));
}

platform::WriteStep failingStep = platform::WriteStep::created;

bool failAtChosenStep(platform::WriteStep step)
{
    return step != failingStep;
}

TEST_F(Win32BankStoreTest, ASaveThatFailsAtAnyStepLeavesTheOldBankBitForBit)
{
    const Bytes old = version4Bank({{distinctSettings(5), u"Keep"}});
    testing::writeFileBytes(home.bankFile(4), old);
    for (platform::WriteStep step :
         {platform::WriteStep::created, platform::WriteStep::written, platform::WriteStep::synced,
          platform::WriteStep::closed, platform::WriteStep::renaming}) {
        BankStore store;
        failingStep = step;
        platform::setWriteStepHookForTesting(failAtChosenStep);
        const BankOutcome outcome = store.saveBank(u"New", distinctSettings(6));
        platform::setWriteStepHookForTesting(nullptr);
        EXPECT_EQ(outcome.status, status::notSaved) << static_cast<int>(step);
        EXPECT_EQ(testing::readFileBytes(home.bankFile(4)), old) << static_cast<int>(step);
        EXPECT_TRUE(testing::filesContaining(home.bankFolder(), ".tmp-").empty()) << static_cast<int>(step);
    }
}

TEST_F(Win32BankStoreTest, AnotherWriterHoldingTheLockMeansBusyAndNothingWritten)
{
    const Bytes old = version4Bank({{distinctSettings(7), u"Held"}});
    testing::writeFileBytes(home.bankFile(4), old);
    const platform::BankLockFile other(home.bankFolder() / "presets.lock");
    ASSERT_TRUE(other.locked());
    BankStore store;
    const BankOutcome outcome = store.saveBank(u"Later", distinctSettings(8));
    EXPECT_TRUE(outcome.busy);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(testing::readFileBytes(home.bankFile(4)), old);
}

TEST_F(Win32BankStoreTest, NoLocalAppDataMeansNoStorage)
{
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    BankStore store;
    EXPECT_EQ(store.saveBank(u"Vox", distinctSettings(9)).status, status::storageUnavailableOrFull);
}

} // namespace
} // namespace olventra::presets
