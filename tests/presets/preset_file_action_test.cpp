#include "presets/preset_file_action.h"

#include "presets/bank_bytes.h"
#include "presets/preset_status.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <poll.h>

namespace olventra::presets {
namespace {

using testing::Bytes;
using testing::readFileBytes;

// Stands in for zenity: answers STUB_ANSWER, or cancels (status 1) without one.
constexpr const char* stubScript = R"(#!/bin/sh
if [ -n "$STUB_ANSWER" ]; then printf '%s\n' "$STUB_ANSWER"; exit 0; fi
exit "${STUB_EXIT:-1}"
)";

class PresetFileActionTest : public ::testing::Test
{
protected:
    PresetFileActionTest()
    {
        const std::filesystem::path stub = home.root() / "stub-chooser";
        std::ofstream(stub) << stubScript;
        std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
        ::setenv("OLVENTRA_FILE_CHOOSER", stub.c_str(), 1);
        ::unsetenv("STUB_ANSWER");
        ::unsetenv("STUB_EXIT");
        testing::writeFileBytes(home.bankFile(4), testing::version4Bank({{voxValues, u"Vox A"}}));
        EXPECT_TRUE(store.loadBank());
    }
    ~PresetFileActionTest() override
    {
        ::unsetenv("OLVENTRA_FILE_CHOOSER");
        ::unsetenv("STUB_ANSWER");
        ::unsetenv("STUB_EXIT");
    }

    // The editor's run loop: wait for the chooser's descriptor and hand the answer over.
    FileActionOutcome runUntilFinished()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        FileActionOutcome outcome;
        while (!outcome.finished && std::chrono::steady_clock::now() < deadline) {
            pollfd watch{action.answerDescriptor(), POLLIN, 0};
            ::poll(&watch, 1, 100);
            outcome = action.advance(store, 0);
        }
        return outcome;
    }

    static constexpr Settings voxValues{0.6, 0.1, 0.2, 0.015, 0.011, 1, 0.5, 0.1, 0, 0, 0.225, 0};

    testing::TemporaryDataHome home;
    BankStore store;
    PresetFileAction action;
};

TEST_F(PresetFileActionTest, ExportThenImportIntoAnotherBank)
{
    const std::filesystem::path file = home.root() / "vox";
    ::setenv("STUB_ANSWER", file.c_str(), 1);
    const auto started = action.startExport(store, 17);
    ASSERT_TRUE(started);
    EXPECT_TRUE(started->empty()) << "the status line is cleared";
    const FileActionOutcome exported = runUntilFinished();
    EXPECT_EQ(exported.status, status::exported);
    const std::filesystem::path written = home.root() / "vox.opreset";
    EXPECT_EQ(readFileBytes(written).size(), 116u) << "default extension added";

    // Another user's bank.
    testing::TemporaryDataHome other;
    BankStore otherStore;
    ASSERT_TRUE(otherStore.loadBank());
    ::setenv("STUB_ANSWER", written.c_str(), 1);
    ASSERT_TRUE(action.startImport());
    FileActionOutcome imported;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!imported.finished && std::chrono::steady_clock::now() < deadline) {
        pollfd watch{action.answerDescriptor(), POLLIN, 0};
        ::poll(&watch, 1, 100);
        imported = action.advance(otherStore, 0);
    }
    EXPECT_EQ(imported.status, status::imported);
    EXPECT_TRUE(imported.imported);
    EXPECT_EQ(imported.presetId, 17);
    EXPECT_EQ(otherStore.nameFor(17), u"Vox A");
    EXPECT_EQ(otherStore.presets()[17], voxValues);
    EXPECT_TRUE(std::filesystem::exists(other.bankFile(4)));
}

TEST_F(PresetFileActionTest, ExportNeedsAUserPresetHighlighted)
{
    for (int highlight : {-1, 0, 16, 18})
        EXPECT_FALSE(action.startExport(store, highlight)) << highlight;
    EXPECT_FALSE(action.busy());
}

TEST_F(PresetFileActionTest, CancelShowsNothingAndFailureSaysSo)
{
    ASSERT_TRUE(action.startImport());
    FileActionOutcome cancelled = runUntilFinished();
    EXPECT_TRUE(cancelled.finished);
    EXPECT_TRUE(cancelled.status.empty());

    ::setenv("STUB_EXIT", "3", 1);
    ASSERT_TRUE(action.startImport());
    EXPECT_EQ(runUntilFinished().status, status::pickerFailed);

    ::setenv("OLVENTRA_FILE_CHOOSER", "/nonexistent/chooser", 1);
    EXPECT_EQ(action.startImport(), std::optional<std::string_view>(status::pickerFailed));
}

TEST_F(PresetFileActionTest, ExportOntoExistingFileFails)
{
    const std::filesystem::path taken = home.root() / "taken.opreset";
    testing::writeFileBytes(taken, Bytes{1, 2, 3});
    ::setenv("STUB_ANSWER", taken.c_str(), 1);
    ASSERT_TRUE(action.startExport(store, 17));
    EXPECT_EQ(runUntilFinished().status, status::exportFailed);
    EXPECT_EQ(readFileBytes(taken), (Bytes{1, 2, 3}));
}

} // namespace
} // namespace olventra::presets
