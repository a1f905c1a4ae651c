#include "presets/bank_store.h"

#include "platform/file_atomic_write.h"
#include "presets/bank_bytes.h"
#include "presets/bank_file.h"
#include "presets/factory_presets.h"
#include "presets/preset_status.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#ifndef _WIN32
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace olventra::presets {
namespace {

using testing::asciiName;
using testing::Bytes;
using testing::distinctSettings;
using testing::NamedValues;
using testing::readFileBytes;
using testing::TemporaryDataHome;
using testing::writeFileBytes;

void expectSameBits(const Settings& actual, const Settings& expected)
{
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(actual[i]), std::bit_cast<std::uint64_t>(expected[i])) << "value " << i;
}

std::vector<NamedValues> numberedRows(int count, int seed = 0)
{
    std::vector<NamedValues> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back({distinctSettings(seed + i), asciiName("Preset " + std::to_string(seed + i))});
    return rows;
}

class BankStoreTest : public ::testing::Test
{
protected:
    TemporaryDataHome home;
};

// --- Loading ------------------------------------------------------------------------------------

TEST_F(BankStoreTest, WithoutBankOnlyFactoryPresets)
{
    BankStore store;
    ASSERT_TRUE(store.loadBank());
    EXPECT_EQ(store.presetCount(), 17);
    EXPECT_EQ(store.userPresetCount(), 0);
    EXPECT_EQ(store.nameFor(-1), u"EDITED");
    EXPECT_EQ(store.nameFor(0), u"DEFAULT");
    EXPECT_EQ(store.nameFor(16), u"Level Sustained Bass");
    EXPECT_EQ(store.nameFor(17), u"EDITED") << "an id past the list never reads past it";
    EXPECT_EQ(store.allNames().size(), 17u);
    EXPECT_FALSE(std::filesystem::exists(home.bankFolder())) << "loading must not create anything";
}

TEST_F(BankStoreTest, FirstSaveWritesExactBytes)
{
    BankStore store;
    const BankOutcome outcome = store.saveBank(u"", defaultSettings);
    EXPECT_EQ(outcome.status, status::saved);
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.presetId, 17);
    EXPECT_EQ(store.nameFor(17), u"USER 001");

    Bytes expected = testing::bankHeader('4', 1);
    testing::appendRow(expected, defaultSettings, u"USER 001");
    ASSERT_EQ(expected.size(), 8u + 114u);
    EXPECT_EQ(readFileBytes(home.bankFile(4)), expected);
    EXPECT_TRUE(testing::filesContaining(home.bankFolder(), ".tmp-").empty());
}

struct MigrationCase {
    int version;
    std::size_t storedValues;
};

class BankMigrationTest : public BankStoreTest, public ::testing::WithParamInterface<MigrationCase>
{};

TEST_P(BankMigrationTest, OldVersionsLoadNumberedAndSaveAsVersion4)
{
    const auto [version, storedValues] = GetParam();
    const Settings stored[2] = {{0.5, 0.25, 0.125, 0.0625, 0.75, 0.875, 0.3, 0.4, 1, 1, 0.45, 1},
                                {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0, 1, 0.9, 1}};
    Bytes old = testing::bankHeader(static_cast<char>('0' + version), 2);
    for (const Settings& values : stored)
        for (std::size_t i = 0; i < storedValues; ++i)
            testing::appendDouble(old, values[i]);
    writeFileBytes(home.bankFile(version), old);

    BankStore store;
    ASSERT_TRUE(store.loadBank());
    ASSERT_EQ(store.userPresetCount(), 2);
    EXPECT_EQ(store.nameFor(17), u"USER 001");
    EXPECT_EQ(store.nameFor(18), u"USER 002");
    for (int p = 0; p < 2; ++p) {
        Settings expected = stored[p];
        for (std::size_t i = storedValues; i < expected.size(); ++i)
            expected[i] = defaultSettings[i]; // Key Low Cut and Style missing from old files
        expectSameBits(store.presets()[static_cast<std::size_t>(17 + p)], expected);
    }

    const BankOutcome outcome = store.saveBank(u"Vox", startHereSettings);
    ASSERT_EQ(outcome.status, status::saved);
    EXPECT_EQ(outcome.presetId, 19);
    EXPECT_EQ(readFileBytes(home.bankFile(version)), old) << "the old file is only ever read";

    Bytes expected = testing::bankHeader('4', 3);
    testing::appendRow(expected, store.presets()[17], u"USER 001");
    testing::appendRow(expected, store.presets()[18], u"USER 002");
    testing::appendRow(expected, startHereSettings, u"Vox");
    EXPECT_EQ(readFileBytes(home.bankFile(4)), expected);

    // From now on the version 4 file wins.
    BankStore later;
    ASSERT_TRUE(later.loadBank());
    EXPECT_EQ(later.userNames(), (std::vector<std::u16string>{u"USER 001", u"USER 002", u"Vox"}));
}

INSTANTIATE_TEST_SUITE_P(Versions, BankMigrationTest,
                         ::testing::Values(MigrationCase{1, 10}, MigrationCase{2, 11}, MigrationCase{3, 12}),
                         [](const auto& info) { return "Version" + std::to_string(info.param.version); });

TEST_F(BankStoreTest, NewestVersionWins)
{
    Bytes v3 = testing::bankHeader('3', 1);
    for (double value : distinctSettings(7))
        testing::appendDouble(v3, value);
    writeFileBytes(home.bankFile(3), v3);
    writeFileBytes(home.bankFile(4), testing::version4Bank({{distinctSettings(9), u"Newest"}}));

    BankStore store;
    ASSERT_TRUE(store.loadBank());
    EXPECT_EQ(store.userNames(), std::vector<std::u16string>{u"Newest"});
}

struct RefusedBank {
    const char* label;
    int version;
    Bytes bytes;
};

void PrintTo(const RefusedBank& c, std::ostream* os)
{
    *os << c.label;
}

Bytes withExtraByte(Bytes bytes)
{
    bytes.push_back(0);
    return bytes;
}

Bytes withoutLastByte(Bytes bytes)
{
    bytes.pop_back();
    return bytes;
}

Bytes withMagic(Bytes bytes, char digit)
{
    bytes[3] = static_cast<unsigned char>(digit);
    return bytes;
}

std::vector<RefusedBank> refusedBanks()
{
    const Bytes good = testing::version4Bank({{distinctSettings(1), u"Bass"}, {distinctSettings(2), u"Keys"}});
    Bytes tooMany = testing::bankHeader('4', 65);
    for (const auto& row : numberedRows(65))
        testing::appendRow(tooMany, row.values, row.name);
    Bytes badValue = testing::bankHeader('2', 1);
    for (int i = 0; i < 11; ++i)
        testing::appendDouble(badValue, i == 3 ? 1.5 : 0.5);
    Bytes nanValue = testing::bankHeader('1', 1);
    for (int i = 0; i < 10; ++i)
        testing::appendDouble(nanValue, i == 0 ? std::numeric_limits<double>::quiet_NaN() : 0.5);
    Bytes invalidName = testing::version4Bank({{distinctSettings(1), u"Tab\there"}});
    return {
        {"DuplicateIgnoringCase", 4,
         testing::version4Bank({{distinctSettings(1), u"Bass"}, {distinctSettings(2), u"bass"}})},
        {"FactoryName", 4, testing::version4Bank({{distinctSettings(1), u"default"}})},
        {"FactoryNameOtherCase", 4, testing::version4Bank({{distinctSettings(1), u"START HERE"}})},
        {"TrailingByte", 4, withExtraByte(good)},
        {"TruncatedRow", 4, withoutLastByte(good)},
        {"WrongMagicDigit", 4, withMagic(good, '3')},
        {"CountAbove64", 4, tooMany},
        {"HeaderOnlyHalf", 4, Bytes{'O', 'P', 'B', '4', 0}},
        {"Empty", 4, Bytes{}},
        {"InvalidName", 4, invalidName},
        {"ValueAboveOne", 2, badValue},
        {"NaN", 1, nanValue},
        {"OldTrailingByte", 3, withExtraByte(testing::bankHeader('3', 0))},
    };
}

class RefusedBankTest : public BankStoreTest, public ::testing::WithParamInterface<RefusedBank>
{};

TEST_P(RefusedBankTest, LoadFailsAndSaveLeavesFileAlone)
{
    const RefusedBank& c = GetParam();
    writeFileBytes(home.bankFile(c.version), c.bytes);

    BankStore store;
    EXPECT_FALSE(store.loadBank());
    EXPECT_EQ(store.presetCount(), 17) << "a refused load changes nothing";

    const BankOutcome outcome = store.saveBank(u"New", defaultSettings);
    EXPECT_EQ(outcome.status, status::storageUnavailableOrFull);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(readFileBytes(home.bankFile(c.version)), c.bytes);
    EXPECT_EQ(store.presetCount(), 17);
    if (c.version != 4) {
        EXPECT_FALSE(std::filesystem::exists(home.bankFile(4)));
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, RefusedBankTest, ::testing::ValuesIn(refusedBanks()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(BankStoreTest, RefusedReloadKeepsPreviousList)
{
    writeFileBytes(home.bankFile(4), testing::version4Bank({{distinctSettings(1), u"Keep"}}));
    BankStore store;
    ASSERT_TRUE(store.loadBank());
    writeFileBytes(home.bankFile(4), withExtraByte(testing::version4Bank({})));
    EXPECT_FALSE(store.loadBank());
    EXPECT_EQ(store.userNames(), std::vector<std::u16string>{u"Keep"});
}

// --- Saving -------------------------------------------------------------------------------------

TEST_F(BankStoreTest, CapacityIs64)
{
    writeFileBytes(home.bankFile(4), testing::version4Bank(numberedRows(63)));
    BankStore store;
    const BankOutcome last = store.saveBank(u"Number 64", defaultSettings);
    EXPECT_EQ(last.status, status::saved);
    EXPECT_EQ(last.presetId, 17 + 63);
    const Bytes written = readFileBytes(home.bankFile(4));
    ASSERT_GE(written.size(), 8u);
    EXPECT_EQ(written[4], 64);
    BankStore reread;
    ASSERT_TRUE(reread.loadBank());
    EXPECT_EQ(reread.userPresetCount(), 64);

    const Bytes full = readFileBytes(home.bankFile(4));
    const BankOutcome refused = store.saveBank(u"Number 65", defaultSettings);
    EXPECT_EQ(refused.status, status::storageUnavailableOrFull);
    EXPECT_EQ(readFileBytes(home.bankFile(4)), full);
    EXPECT_EQ(store.userPresetCount(), 64);
}

struct NamingCase {
    const char* label;
    std::vector<std::u16string> existing;
    std::u16string typed;
    std::string_view status;
    std::u16string savedAs;
};

void PrintTo(const NamingCase& c, std::ostream* os)
{
    *os << c.label;
}

std::vector<NamingCase> namingCases()
{
    using V = std::vector<std::u16string>;
    return {
        {"BlankCountsFromUserCount", V{u"USER 001", u"USER 003"}, u"", status::saved, u"USER 004"},
        {"BlankAfterOnePreset", V{u"Vox"}, u"", status::saved, u"USER 002"},
        {"SpacesOnlyIsBlank", V{}, u"    ", status::saved, u"USER 001"},
        {"BlankSkipsTakenOtherCase", V{u"user 001"}, u"", status::saved, u"USER 002"},
        {"TrimsSpacesOnly", V{}, u"  Vox A  ", status::saved, u"Vox A"},
        {"KeepsNoBreakSpace", V{}, u"\u00A0Vox", status::saved, u"\u00A0Vox"},
        {"ThirtyTwoUnits", V{}, std::u16string(32, u'n'), status::saved, std::u16string(32, u'n')},
        {"ThirtyThreeUnits", V{}, std::u16string(33, u'n'), status::invalidName, u""},
        {"LineBreak", V{}, u"Two\nLines", status::invalidName, u""},
        {"BidiOverride", V{}, u"a\u202Eb", status::invalidName, u""},
        {"HalfSurrogate", V{}, u"a\xD83C", status::invalidName, u""},
        {"UserNameOtherCase", V{u"Vox"}, u"VOX", status::nameInUse, u""},
        {"FactoryNameOtherCase", V{}, u"start here", status::nameInUse, u""},
        {"NonAsciiCaseFolds", V{u"\u00C9cho"}, u"\u00E9CHO", status::nameInUse, u""},
    };
}

class SaveNamingTest : public BankStoreTest, public ::testing::WithParamInterface<NamingCase>
{};

TEST_P(SaveNamingTest, NameIsTrimmedNumberedOrRefused)
{
    const NamingCase& c = GetParam();
    std::vector<NamedValues> rows;
    for (std::size_t i = 0; i < c.existing.size(); ++i)
        rows.push_back({distinctSettings(static_cast<int>(i)), c.existing[i]});
    writeFileBytes(home.bankFile(4), testing::version4Bank(rows));
    const Bytes before = readFileBytes(home.bankFile(4));

    BankStore store;
    const BankOutcome outcome = store.saveBank(c.typed, startHereSettings);
    EXPECT_EQ(outcome.status, c.status);
    if (c.status == status::saved) {
        EXPECT_EQ(store.userNames().back(), c.savedAs);
        EXPECT_EQ(outcome.presetId, store.presetCount() - 1);
        BankStore reread;
        ASSERT_TRUE(reread.loadBank());
        EXPECT_EQ(reread.userNames(), store.userNames());
    } else {
        EXPECT_EQ(readFileBytes(home.bankFile(4)), before);
        EXPECT_EQ(store.userPresetCount(), static_cast<int>(c.existing.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Names, SaveNamingTest, ::testing::ValuesIn(namingCases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(BankStoreTest, UnsaveableCurrentSettingsAreRefused)
{
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), 1.5, -0.25, std::numeric_limits<double>::infinity()}) {
        Settings current = defaultSettings;
        current[kMakeup] = bad;
        BankStore store;
        EXPECT_EQ(store.saveBank(u"Odd", current).status, status::settingsUnsaveable) << bad;
        EXPECT_FALSE(std::filesystem::exists(home.bankFile(4)));
    }
}

TEST_F(BankStoreTest, SaveReloadsPresetsOfOtherInstances)
{
    BankStore first;
    BankStore second;
    ASSERT_TRUE(first.loadBank());
    ASSERT_TRUE(second.loadBank());
    ASSERT_EQ(first.saveBank(u"From first", distinctSettings(1)).status, status::saved);
    ASSERT_EQ(second.saveBank(u"From second", distinctSettings(2)).status, status::saved);
    EXPECT_EQ(second.userNames(), (std::vector<std::u16string>{u"From first", u"From second"}));
    EXPECT_EQ(second.allNames()[18], u"From second");
    EXPECT_EQ(second.saveBank(u"FROM FIRST", distinctSettings(3)).status, status::nameInUse);
}

TEST_F(BankStoreTest, IdsBeyondAShrunkenListAreForgotten)
{
    EXPECT_EQ(idWithin(20, 21), 20);
    EXPECT_EQ(idWithin(21, 21), -1);
    EXPECT_EQ(idWithin(-1, 21), -1);
    EXPECT_EQ(idWithin(0, 17), 0);
}

// --- Where the bank lives -----------------------------------------------------------------------

// $XDG_DATA_HOME and $HOME are Linux's; win32_user_data_folder_test covers %LOCALAPPDATA%.
#ifndef _WIN32

struct FolderCase {
    const char* label;
    const char* dataHome; // nullptr: unset
    const char* home;
    bool available;
};

void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.label;
}

class StorageFolderTest : public BankStoreTest, public ::testing::WithParamInterface<FolderCase>
{};

TEST_P(StorageFolderTest, WithoutUsableFolderSaveReportsStorage)
{
    const FolderCase& c = GetParam();
    const std::string root = home.root().string();
    const auto set = [&](const char* name, const char* value) {
        if (value == nullptr)
            ::unsetenv(name);
        else
            ::setenv(name, std::string(value) == "ROOT" ? root.c_str() : value, 1);
    };
    set("XDG_DATA_HOME", c.dataHome);
    set("HOME", c.home);

    BankStore store;
    const BankOutcome outcome = store.saveBank(u"Vox", defaultSettings);
    EXPECT_EQ(outcome.status, c.available ? status::saved : status::storageUnavailableOrFull);
    if (c.available) {
        EXPECT_TRUE(std::filesystem::exists(home.root() / ".local/share/BRIMaudio/OLVENTRA/presets.olv4"));
    }
}

INSTANTIATE_TEST_SUITE_P(Environment, StorageFolderTest,
                         ::testing::Values(FolderCase{"NeitherSet", nullptr, nullptr, false},
                                           FolderCase{"BothRelative", "data", "home", false},
                                           FolderCase{"EmptyDataHomeEmptyHome", "", "", false},
                                           FolderCase{"RelativeDataHomeFallsBackToHome", "data", "ROOT", true}),
                         [](const auto& info) { return std::string(info.param.label); });
#endif

TEST_F(BankStoreTest, FileInPlaceOfTheFolderIsUnavailableStorage)
{
    testing::writeFileBytes(home.root() / "BRIMaudio", Bytes{'x'});
    BankStore store;
#ifdef _WIN32
    // Windows reports a path through a file as not found: no bank, the factory presets alone.
    EXPECT_TRUE(store.loadBank());
    EXPECT_EQ(store.presetCount(), 17);
#else
    EXPECT_FALSE(store.loadBank()); // the status query's "not a directory" is an error
#endif
    EXPECT_EQ(store.saveBank(u"Vox", defaultSettings).status, status::storageUnavailableOrFull);
    EXPECT_EQ(readFileBytes(home.root() / "BRIMaudio"), Bytes{'x'});
}

// --- Crash safety and concurrency ---------------------------------------------------------------

// A FIFO is Linux's; Windows' bank reader refuses what is not a file on disk
// (win32_file_bounded_read_test).
#ifndef _WIN32
TEST_F(BankStoreTest, FifoInPlaceOfBankIsRefusedWithoutHanging)
{
    std::filesystem::create_directories(home.bankFolder());
    ASSERT_EQ(::mkfifo(home.bankFile(4).c_str(), 0600), 0);
    ::alarm(20); // a hang fails the test instead of stalling the run
    BankStore store;
    EXPECT_FALSE(store.loadBank());
    EXPECT_EQ(store.presetCount(), 17);
    EXPECT_EQ(store.saveBank(u"Vox", defaultSettings).status, status::storageUnavailableOrFull);
    ::alarm(0);
    EXPECT_TRUE(std::filesystem::is_fifo(home.bankFile(4)));
}
#endif

platform::WriteStep failingStep;

bool failAtChosenStep(platform::WriteStep step)
{
    return step != failingStep;
}

class HookReset
{
public:
    ~HookReset() { platform::setWriteStepHookForTesting(nullptr); }
};

TEST_F(BankStoreTest, FailedWriteLeavesOldBankAndNoTemporaryFile)
{
    using platform::WriteStep;
    const HookReset reset;
    writeFileBytes(home.bankFile(4), testing::version4Bank({{distinctSettings(1), u"Old"}}));
    const Bytes before = readFileBytes(home.bankFile(4));
    for (WriteStep step :
         {WriteStep::created, WriteStep::written, WriteStep::synced, WriteStep::closed, WriteStep::renaming}) {
        failingStep = step;
        platform::setWriteStepHookForTesting(failAtChosenStep);
        BankStore store;
        const BankOutcome outcome = store.saveBank(u"New", defaultSettings);
        EXPECT_EQ(outcome.status, status::notSaved) << static_cast<int>(step);
        EXPECT_EQ(store.userNames(), std::vector<std::u16string>{u"Old"}) << "memory unchanged";
        EXPECT_EQ(readFileBytes(home.bankFile(4)), before);
        EXPECT_TRUE(testing::filesContaining(home.bankFolder(), ".tmp-").empty());
    }
}

// Forked writers, POSIX permission bits and symbolic links: Linux's. On Windows, writers in other
// processes (killed mid-save, two at once) are win32_bank_processes_test's.
#ifndef _WIN32
platform::WriteStep killingStep;

bool killAtChosenStep(platform::WriteStep step)
{
    if (step == killingStep)
        ::raise(SIGKILL);
    return true;
}

TEST_F(BankStoreTest, WriterKilledAtAnyStepLeavesACompleteBank)
{
    using platform::WriteStep;
    writeFileBytes(home.bankFile(4), testing::version4Bank({{distinctSettings(1), u"Old"}}));
    const Bytes oldBank = readFileBytes(home.bankFile(4));
    const Bytes newBank = testing::version4Bank({{distinctSettings(1), u"Old"}, {distinctSettings(2), u"New"}});

    for (WriteStep step : {WriteStep::created, WriteStep::written, WriteStep::synced, WriteStep::closed,
                           WriteStep::renaming, WriteStep::renamed}) {
        writeFileBytes(home.bankFile(4), oldBank);
        killingStep = step;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::setWriteStepHookForTesting(killAtChosenStep);
            BankStore store;
            store.saveBank(u"New", distinctSettings(2));
            ::_exit(0);
        }
        int result = 0;
        ASSERT_EQ(::waitpid(child, &result, 0), child);
        ASSERT_TRUE(WIFSIGNALED(result) && WTERMSIG(result) == SIGKILL) << "the writer reached the step";

        const Bytes after = readFileBytes(home.bankFile(4));
        if (step == WriteStep::renamed)
            EXPECT_EQ(after, newBank);
        else
            EXPECT_EQ(after, oldBank) << static_cast<int>(step);
        BankStore reader;
        EXPECT_TRUE(reader.loadBank());
    }
}

// A process of a given id that is known to be gone: a child that exited and was reaped.
pid_t finishedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// What the user set up around the bank survives a save: its permission bits, and a symbolic
// link to it (the file it leads to is rewritten; the link stays a link). Abandoned temporary
// files go from both folders.
TEST_F(BankStoreTest, SaveKeepsTheBankFilesModeAndLink)
{
    const Bytes oldBank = testing::version4Bank({{distinctSettings(1), u"Old"}});
    const Bytes newBank = testing::version4Bank({{distinctSettings(1), u"Old"}, {distinctSettings(2), u"New"}});
    const std::filesystem::path elsewhere = home.root() / "synced" / "bank.bin";
    struct Case {
        const char* what;
        std::filesystem::perms mode;
        std::optional<std::filesystem::path> linkTo;
    };
    const Case cases[] = {
        {"private file", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, std::nullopt},
        {"absolute link", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, elsewhere},
        {"relative link",
         std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read,
         std::filesystem::path("..") / ".." / "synced" / "bank.bin"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(home.bankFile(4));
        const std::filesystem::path file = c.linkTo ? elsewhere : home.bankFile(4);
        writeFileBytes(file, oldBank);
        std::filesystem::permissions(file, c.mode);
        if (c.linkTo) {
            std::filesystem::create_symlink(*c.linkTo, home.bankFile(4));
            // Killed writes left temporary files beside the link (from before it was one) and
            // beside the file it leads to.
            const std::string gone = std::to_string(finishedProcess());
            writeFileBytes(home.bankFolder() / ("presets.olv4.tmp-" + gone + "-1-2"), Bytes{1});
            writeFileBytes(elsewhere.parent_path() / ("bank.bin.tmp-" + gone + "-1-2"), Bytes{1});
        }

        BankStore store;
        EXPECT_EQ(store.saveBank(u"New", distinctSettings(2)).status, status::saved) << c.what;
        EXPECT_EQ(std::filesystem::status(file).permissions(), c.mode) << c.what;
        EXPECT_EQ(readFileBytes(file), newBank) << c.what;
        EXPECT_EQ(std::filesystem::is_symlink(home.bankFile(4)), c.linkTo.has_value()) << c.what;
        if (c.linkTo) {
            EXPECT_EQ(std::filesystem::read_symlink(home.bankFile(4)), *c.linkTo) << c.what;
        }
        EXPECT_TRUE(testing::filesContaining(home.bankFolder(), ".tmp-").empty()) << c.what;
        EXPECT_TRUE(testing::filesContaining(elsewhere.parent_path(), ".tmp-").empty()) << c.what;
        std::filesystem::remove(file);
    }
}

// A save that was killed leaves its temporary file; the next save removes it, and only files
// named exactly as ours whose writer is gone: never another name, a live writer's file, a link
// (nor what it leads to) or a folder.
TEST_F(BankStoreTest, NextSaveRemovesTemporaryFilesOfKilledWritersOnly)
{
    writeFileBytes(home.bankFile(4), testing::version4Bank({{distinctSettings(1), u"Old"}}));
    killingStep = platform::WriteStep::written;
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        platform::setWriteStepHookForTesting(killAtChosenStep);
        BankStore store;
        store.saveBank(u"Killed", distinctSettings(3));
        ::_exit(0);
    }
    int result = 0;
    ASSERT_EQ(::waitpid(writer, &result, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(result));
    const std::vector<std::string> leftOver = testing::filesContaining(home.bankFolder(), ".tmp-");
    ASSERT_EQ(leftOver.size(), 1u) << "the killed save left its temporary file";

    const std::string gone = std::to_string(finishedProcess());
    const std::string alive = std::to_string(::getppid());
    const std::filesystem::path outside = home.root() / "outside.txt";
    writeFileBytes(outside, Bytes{1, 2, 3});
    const std::vector<std::string> kept = {
        "presets.olv4.tmp-" + alive + "-1-2",      "presets.olv4.tmp-" + gone + "-1-2.bak",
        "presets.olv4.tmp-" + gone + "-1",         "presets.olv4.tmp-" + gone + "-x-2",
        "presets.olv3.tmp-" + gone + "-1-2",       "presets.olv4.tmp--" + gone + "-1-2",
        "notes presets.olv4.tmp-" + gone + "-1-2",
    };
    for (const std::string& name : kept)
        writeFileBytes(home.bankFolder() / name, Bytes{7});
    const std::string link = "presets.olv4.tmp-" + gone + "-3-4";
    std::filesystem::create_symlink(outside, home.bankFolder() / link);
    const std::string folder = "presets.olv4.tmp-" + gone + "-5-6";
    std::filesystem::create_directory(home.bankFolder() / folder);
    const std::string stale = "presets.olv4.tmp-" + gone + "-7-8";
    writeFileBytes(home.bankFolder() / stale, Bytes{9});

    BankStore store;
    EXPECT_EQ(store.saveBank(u"Next", distinctSettings(2)).status, status::saved);
    for (const std::string& name : leftOver)
        EXPECT_FALSE(std::filesystem::exists(home.bankFolder() / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(home.bankFolder() / stale));
    for (const std::string& name : kept)
        EXPECT_EQ(readFileBytes(home.bankFolder() / name), Bytes{7}) << name;
    EXPECT_TRUE(std::filesystem::is_symlink(home.bankFolder() / link));
    EXPECT_EQ(readFileBytes(outside), (Bytes{1, 2, 3}));
    EXPECT_TRUE(std::filesystem::is_directory(home.bankFolder() / folder));
    EXPECT_EQ(store.userNames(), (std::vector<std::u16string>{u"Old", u"Next"}));
}

TEST_F(BankStoreTest, TwoProcessesSavingAtOnceKeepEveryPreset)
{
    constexpr int perProcess = 12;
    int startPipe[2];
    ASSERT_EQ(::pipe(startPipe), 0);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            ::close(startPipe[1]);
            char go;
            (void)!::read(startPipe[0], &go, 1); // both start together when the pipe closes
            BankStore store;
            store.loadBank();
            int failures = 0;
            for (int i = 0; i < perProcess; ++i) {
                const std::string name = std::string(c == 0 ? "Left " : "Right ") + std::to_string(i);
                // As the editor does on its timer: a bank held by the other writer is tried again.
                BankOutcome outcome = store.saveBank(asciiName(name), distinctSettings(i));
                for (int retry = 0; outcome.busy && retry < 2000; ++retry) {
                    ::usleep(1000);
                    outcome = store.saveBank(asciiName(name), distinctSettings(i));
                }
                if (outcome.status != status::saved)
                    ++failures;
            }
            ::_exit(failures);
        }
    }
    ::close(startPipe[0]);
    ::close(startPipe[1]);
    for (pid_t child : children) {
        int result = 0;
        ASSERT_EQ(::waitpid(child, &result, 0), child);
        EXPECT_TRUE(WIFEXITED(result) && WEXITSTATUS(result) == 0);
    }

    BankStore store;
    ASSERT_TRUE(store.loadBank());
    EXPECT_EQ(store.userPresetCount(), 2 * perProcess);
    for (int i = 0; i < perProcess; ++i) {
        for (const char* side : {"Left ", "Right "}) {
            const std::u16string name = asciiName(side + std::to_string(i));
            EXPECT_NE(std::find(store.userNames().begin(), store.userNames().end(), name), store.userNames().end())
                << std::string(name.begin(), name.end()) << " was lost";
        }
    }
}

#endif

} // namespace
} // namespace olventra::presets
