#include "presets/preset_file_action.h"

#include "platform/bank_lock_file.h"
#include "presets/bank_bytes.h"
#include "presets/bank_path.h"
#include "presets/preset_status.h"
#include "support/fake_file_chooser.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace olventra::presets {
namespace {

using platform::ChooserMode;
using platform::ChooserResult;
using testing::Bytes;
using testing::readFileBytes;

// The action over a chooser the test answers, with the editor's clock in the test's hand.
class PresetFileActionTest : public ::testing::Test
{
protected:
    PresetFileActionTest()
    {
        testing::writeFileBytes(home.bankFile(4), testing::version4Bank({{voxValues, u"Vox A"}}));
        EXPECT_TRUE(store.loadBank());
    }

    // Another process rewriting the bank: it holds the bank's lock file.
    static std::unique_ptr<platform::BankLockFile> holdBank()
    {
        std::filesystem::create_directories(bankLockPath().parent_path());
        auto held = std::make_unique<platform::BankLockFile>(bankLockPath());
        EXPECT_TRUE(held->locked());
        return held;
    }

    static constexpr Settings voxValues{0.6, 0.1, 0.2, 0.015, 0.011, 1, 0.5, 0.1, 0, 0, 0.225, 0};

    testing::TemporaryDataHome home;
    BankStore store;
    testing::FakeFileChooser chooser;
    std::uint64_t now = 1000;
    std::vector<FileActionOutcome> outcomes;
    PresetFileAction action{chooser, store, [this] { return now; },
                            [this](const FileActionOutcome& outcome) { outcomes.push_back(outcome); }};
};

TEST_F(PresetFileActionTest, ExportThenImportIntoAnotherBank)
{
    const auto started = action.startExport(17);
    ASSERT_TRUE(started);
    EXPECT_TRUE(started->empty()) << "the status line is cleared";
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_EQ(chooser.requests[0].mode, ChooserMode::saveFile);
    EXPECT_EQ(chooser.requests[0].title, chooser_title::exportPreset);
    ASSERT_EQ(chooser.requests[0].filters.size(), 1u);
    EXPECT_EQ(chooser.requests[0].filters[0].label, "OLVENTRA preset (*.opreset)");
    EXPECT_EQ(chooser.requests[0].filters[0].pattern, "*.opreset");
    EXPECT_TRUE(action.busy());
    EXPECT_TRUE(outcomes.empty());
    chooser.answer(ChooserResult::chosen, (home.root() / "vox").string());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].status, status::exported);
    EXPECT_FALSE(action.busy());
    const std::filesystem::path written = home.root() / "vox.opreset";
    EXPECT_EQ(readFileBytes(written).size(), 116u) << "default extension added";

    // Another user's bank.
    testing::TemporaryDataHome other;
    BankStore otherStore;
    ASSERT_TRUE(otherStore.loadBank());
    PresetFileAction importing{chooser, otherStore, [] { return std::uint64_t{0}; },
                               [this](const FileActionOutcome& outcome) { outcomes.push_back(outcome); }};
    ASSERT_TRUE(importing.startImport());
    EXPECT_EQ(chooser.requests.back().mode, ChooserMode::openFile);
    EXPECT_EQ(chooser.requests.back().title, chooser_title::importPreset);
    chooser.answer(ChooserResult::chosen, written.string());
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[1].status, status::imported);
    EXPECT_TRUE(outcomes[1].imported);
    EXPECT_EQ(outcomes[1].presetId, 17);
    EXPECT_EQ(otherStore.nameFor(17), u"Vox A");
    EXPECT_EQ(otherStore.presets()[17], voxValues);
    EXPECT_TRUE(std::filesystem::exists(other.bankFile(4)));
}

TEST_F(PresetFileActionTest, ExportNeedsAUserPresetHighlightedAndOneChooserRunsAtATime)
{
    for (int highlight : {-1, 0, 16, 18})
        EXPECT_FALSE(action.startExport(highlight)) << highlight;
    EXPECT_FALSE(action.busy());
    EXPECT_TRUE(chooser.requests.empty());

    ASSERT_TRUE(action.startImport());
    EXPECT_FALSE(action.startImport());
    EXPECT_FALSE(action.startExport(17));
    EXPECT_EQ(chooser.requests.size(), 1u);
}

// Every chooser that opened ends in exactly one outcome: the answer, a cancel or a failure.
TEST_F(PresetFileActionTest, EachChooserEndsInExactlyOneOutcome)
{
    struct Case {
        ChooserResult result;
        std::string_view status;
    };
    const Case cases[] = {{ChooserResult::cancelled, {}}, {ChooserResult::failed, status::pickerFailed}};
    for (const Case& c : cases) {
        outcomes.clear();
        ASSERT_TRUE(action.startImport());
        chooser.answer(c.result);
        chooser.answer(c.result); // nothing is open any more
        action.tick();
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].status, c.status);
        EXPECT_FALSE(outcomes[0].imported);
    }

    // No chooser could open: the failure is the start's own answer, and no outcome follows.
    outcomes.clear();
    chooser.opens = false;
    EXPECT_EQ(action.startImport(), std::optional<std::string_view>(status::pickerFailed));
    EXPECT_FALSE(action.busy());
    action.tick();
    EXPECT_TRUE(outcomes.empty());
}

TEST_F(PresetFileActionTest, CancelDropsTheChooserAndAWaitingImportWithoutAnOutcome)
{
    ASSERT_TRUE(action.startExport(17));
    action.cancel();
    EXPECT_EQ(chooser.cancels, 1);
    EXPECT_FALSE(chooser.running());
    EXPECT_FALSE(action.busy());

    // An import waiting for the bank, dropped before the bank is free.
    const std::filesystem::path file = home.root() / "vox.opreset";
    ASSERT_TRUE(action.startExport(17));
    chooser.answer(ChooserResult::chosen, file.string());
    outcomes.clear();
    std::unique_ptr<platform::BankLockFile> held = holdBank();
    ASSERT_TRUE(action.startImport());
    chooser.answer(ChooserResult::chosen, file.string());
    EXPECT_TRUE(action.busy()) << "waits for the bank";
    action.cancel();
    held.reset();
    action.tick();
    EXPECT_TRUE(outcomes.empty());
    EXPECT_FALSE(action.busy());
}

TEST_F(PresetFileActionTest, AnImportThatFindsTheBankHeldIsRetriedOnTicksThenGivesUp)
{
    const std::filesystem::path file = home.root() / "vox.opreset";
    ASSERT_TRUE(action.startExport(17));
    chooser.answer(ChooserResult::chosen, file.string());
    testing::TemporaryDataHome other; // a bank without Vox A
    BankStore otherStore;
    ASSERT_TRUE(otherStore.loadBank());
    PresetFileAction importing{chooser, otherStore, [this] { return now; },
                               [this](const FileActionOutcome& outcome) { outcomes.push_back(outcome); }};
    for (const bool freed : {true, false}) {
        SCOPED_TRACE(freed ? "freed" : "never freed");
        outcomes.clear();
        std::unique_ptr<platform::BankLockFile> held = holdBank();
        ASSERT_TRUE(importing.startImport());
        chooser.answer(ChooserResult::chosen, file.string());
        now += 1000;
        importing.tick();
        EXPECT_TRUE(outcomes.empty());
        if (freed)
            held.reset();
        else
            now += static_cast<std::uint64_t>(BankStore::lockPatience.count());
        importing.tick();
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].status, freed ? status::imported : status::notImported);
        importing.tick();
        EXPECT_EQ(outcomes.size(), 1u);
    }
}

TEST_F(PresetFileActionTest, ExportOntoExistingFileFailsAndABadFileIsRefused)
{
    const std::filesystem::path taken = home.root() / "taken.opreset";
    testing::writeFileBytes(taken, Bytes{1, 2, 3});
    ASSERT_TRUE(action.startExport(17));
    chooser.answer(ChooserResult::chosen, taken.string());
    ASSERT_TRUE(action.startImport());
    chooser.answer(ChooserResult::chosen, taken.string());
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].status, status::exportFailed);
    EXPECT_EQ(readFileBytes(taken), (Bytes{1, 2, 3}));
    EXPECT_EQ(outcomes[1].status, status::invalidFile);
}

TEST_F(PresetFileActionTest, DestroyingTheActionCancelsItsChooser)
{
    {
        PresetFileAction shortLived{chooser, store, [] { return std::uint64_t{0}; },
                                    [](const FileActionOutcome&) { ADD_FAILURE() << "answered after it went"; }};
        ASSERT_TRUE(shortLived.startImport());
    }
    EXPECT_FALSE(chooser.running());
    chooser.answer(ChooserResult::cancelled);
}

} // namespace
} // namespace olventra::presets
