// Export and import on Windows through a chooser's answer: the path comes as UTF-8 and names
// the file the user chose, whatever the system's ANSI code page would make of it.
#include "presets/preset_file_action.h"

#include "presets/bank_bytes.h"
#include "presets/preset_status.h"
#include "support/fake_file_chooser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace olventra::presets {
namespace {

using platform::ChooserResult;

// What a chooser answers for `path`: its UTF-8 text.
std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

TEST(Win32PresetFileAction, ExportAndImportANameOutsideTheAnsiCodePage)
{
    static constexpr Settings voxValues{0.6, 0.1, 0.2, 0.015, 0.011, 1, 0.5, 0.1, 0, 0, 0.225, 0};
    testing::TemporaryDataHome home;
    testing::writeFileBytes(home.bankFile(4), testing::version4Bank({{voxValues, u"Vox A"}}));
    BankStore store;
    ASSERT_TRUE(store.loadBank());
    testing::FakeFileChooser chooser;
    std::vector<FileActionOutcome> outcomes;
    PresetFileAction action{chooser, store, [] { return std::uint64_t{1000}; },
                            [&](const FileActionOutcome& outcome) { outcomes.push_back(outcome); }};

    const std::filesystem::path chosen = home.root() / L"V\u00f6x \u266a \u58f0";
    ASSERT_TRUE(action.startExport(17));
    chooser.answer(ChooserResult::chosen, utf8(chosen));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].status, status::exported);
    const std::filesystem::path written = home.root() / L"V\u00f6x \u266a \u58f0.opreset";
    EXPECT_TRUE(std::filesystem::exists(written)) << "written elsewhere";

    testing::TemporaryDataHome other;
    BankStore otherStore;
    ASSERT_TRUE(otherStore.loadBank());
    PresetFileAction importing{chooser, otherStore, [] { return std::uint64_t{0}; },
                               [&](const FileActionOutcome& outcome) { outcomes.push_back(outcome); }};
    ASSERT_TRUE(importing.startImport());
    chooser.answer(ChooserResult::chosen, utf8(written));
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[1].status, status::imported);
    EXPECT_EQ(otherStore.nameFor(17), u"Vox A");
}

} // namespace
} // namespace olventra::presets
