#include "presets/portable_file.h"

#include "presets/bank_bytes.h"
#include "presets/preset_status.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace olventra::presets {
namespace {

using testing::Bytes;
using testing::distinctSettings;
using testing::readFileBytes;
using testing::TemporaryDataHome;
using testing::writeFileBytes;

constexpr Settings voxValues{0.6, 0.1, 0.2, 0.015, 0.011, 1, 0.5, 0.1, 0, 0, 0.225, 0};

Bytes portableBytes(const Settings& values, std::u16string_view name, std::uint16_t version = 1,
                    std::uint16_t count = 12)
{
    Bytes bytes{'O',
                'L',
                'V',
                'P',
                static_cast<unsigned char>(version),
                static_cast<unsigned char>(version >> 8),
                static_cast<unsigned char>(count),
                static_cast<unsigned char>(count >> 8)};
    testing::appendRow(bytes, values, name);
    return bytes;
}

class PortableFileTest : public ::testing::Test
{
protected:
    std::filesystem::path file(const std::string& name) const { return home.root() / name; }

    TemporaryDataHome home;
};

TEST_F(PortableFileTest, ExportOfVoxAIs116ExactBytes)
{
    EXPECT_EQ(exportPresetFile(file("vox.opreset"), voxValues, u"Vox A"), status::exported);
    const Bytes written = readFileBytes(file("vox.opreset"));
    EXPECT_EQ(written.size(), 116u);
    EXPECT_EQ(written, portableBytes(voxValues, u"Vox A"));
    EXPECT_TRUE(testing::filesContaining(home.root(), ".tmp-").empty());
}

TEST_F(PortableFileTest, ExportNeverReplacesAnExistingFile)
{
    const Bytes precious{'k', 'e', 'e', 'p'};
    writeFileBytes(file("taken.opreset"), precious);
    EXPECT_EQ(exportPresetFile(file("taken.opreset"), voxValues, u"Vox A"), status::exportFailed);
    EXPECT_EQ(readFileBytes(file("taken.opreset")), precious);
    EXPECT_TRUE(testing::filesContaining(home.root(), ".tmp-").empty());
}

TEST_F(PortableFileTest, ExportRefusesWhatCannotBeStored)
{
    Settings outOfRange = voxValues;
    outOfRange[kMix] = 1.5;
    EXPECT_EQ(exportPresetFile(file("a.opreset"), outOfRange, u"Vox A"), status::exportFailed);
    EXPECT_EQ(exportPresetFile(file("b.opreset"), voxValues, u" Vox"), status::exportFailed);
    EXPECT_EQ(exportPresetFile(home.root() / "missing-folder" / "c.opreset", voxValues, u"Vox A"),
              status::exportFailed);
    EXPECT_FALSE(std::filesystem::exists(file("a.opreset")));
    EXPECT_FALSE(std::filesystem::exists(file("b.opreset")));
}

TEST_F(PortableFileTest, DefaultExtensionOnlyWhenNoneTyped)
{
    EXPECT_EQ(withPortableExtension("/x/vox"), "/x/vox.opreset");
    EXPECT_EQ(withPortableExtension("/x/vox.opreset"), "/x/vox.opreset");
    EXPECT_EQ(withPortableExtension("/x/vox.preset"), "/x/vox.preset");
    EXPECT_EQ(withPortableExtension(""), "");
}

TEST_F(PortableFileTest, ImportRoundTripAppendsWithoutChangingAnythingElse)
{
    writeFileBytes(home.bankFile(4), testing::version4Bank({{distinctSettings(1), u"Existing"}}));
    ASSERT_EQ(exportPresetFile(file("vox.opreset"), voxValues, u"Vox A"), status::exported);

    BankStore store;
    ASSERT_TRUE(store.loadBank());
    const BankOutcome outcome = importPresetFile(store, file("vox.opreset"));
    EXPECT_EQ(outcome.status, status::imported);
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.presetId, 18);
    EXPECT_EQ(store.nameFor(18), u"Vox A");
    for (std::size_t i = 0; i < voxValues.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(store.presets()[18][i]), std::bit_cast<std::uint64_t>(voxValues[i]));
    EXPECT_EQ(readFileBytes(home.bankFile(4)),
              testing::version4Bank({{distinctSettings(1), u"Existing"}, {voxValues, u"Vox A"}}));

    const BankOutcome again = importPresetFile(store, file("vox.opreset"));
    EXPECT_EQ(again.status, status::nameInUse);
    EXPECT_FALSE(again.succeeded);
    EXPECT_EQ(store.userPresetCount(), 2);
}

TEST_F(PortableFileTest, ImportedFactoryNamesAreInUseInAnyCase)
{
    for (const char16_t* name : {u"default", u"START HERE", u"level sustained BASS"}) {
        writeFileBytes(file("named.opreset"), portableBytes(voxValues, name));
        BankStore store;
        EXPECT_EQ(importPresetFile(store, file("named.opreset")).status, status::nameInUse);
        std::filesystem::remove(file("named.opreset"));
    }
    EXPECT_FALSE(std::filesystem::exists(home.bankFile(4)));
}

struct InvalidFile {
    const char* label;
    Bytes bytes;
};

void PrintTo(const InvalidFile& c, std::ostream* os)
{
    *os << c.label;
}

std::vector<InvalidFile> invalidFiles()
{
    const Bytes good = portableBytes(voxValues, u"Vox A");
    Bytes extra = good;
    extra.push_back(0);
    Bytes shorter = good;
    shorter.pop_back();
    Bytes wrongMagic = good;
    wrongMagic[3] = 'Q';
    Settings tooLoud = voxValues;
    tooLoud[kMakeup] = 1.5;
    return {
        {"VersionTwo", portableBytes(voxValues, u"Vox A", 2)},
        {"ElevenValues", portableBytes(voxValues, u"Vox A", 1, 11)},
        {"ExtraByte", extra},
        {"MissingByte", shorter},
        {"WrongMagic", wrongMagic},
        {"ValueAboveOne", portableBytes(tooLoud, u"Vox A")},
        {"BadName", portableBytes(voxValues, u"Vox\u202E")},
        {"Empty", Bytes{}},
        {"HeaderOnly", Bytes{'O', 'L', 'V', 'P', 1, 0, 12, 0}},
        {"Huge", Bytes(100000, 'x')},
    };
}

class InvalidImportTest : public PortableFileTest, public ::testing::WithParamInterface<InvalidFile>
{};

TEST_P(InvalidImportTest, RefusedAndBankUntouched)
{
    writeFileBytes(home.bankFile(4), testing::version4Bank({{distinctSettings(1), u"Existing"}}));
    const Bytes bank = readFileBytes(home.bankFile(4));
    writeFileBytes(file("bad.opreset"), GetParam().bytes);

    BankStore store;
    ASSERT_TRUE(store.loadBank());
    EXPECT_EQ(importPresetFile(store, file("bad.opreset")).status, status::invalidFile);
    EXPECT_EQ(store.userPresetCount(), 1);
    EXPECT_EQ(readFileBytes(home.bankFile(4)), bank);
}

INSTANTIATE_TEST_SUITE_P(Files, InvalidImportTest, ::testing::ValuesIn(invalidFiles()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PortableFileTest, ImportOfNonFilesIsRefusedWithoutHanging)
{
    std::filesystem::create_directory(file("folder.opreset"));
#ifdef _WIN32
    // The null device reads as empty forever, as /dev/zero never ends.
    const std::filesystem::path device = "NUL";
    const char* names[] = {"folder.opreset", "missing.opreset"};
#else
    ASSERT_EQ(::mkfifo(file("pipe.opreset").c_str(), 0600), 0);
    ::alarm(20);
    const std::filesystem::path device = "/dev/zero";
    const char* names[] = {"pipe.opreset", "folder.opreset", "missing.opreset"};
#endif
    BankStore store;
    for (const char* name : names)
        EXPECT_EQ(importPresetFile(store, file(name)).status, status::invalidFile) << name;
    EXPECT_EQ(importPresetFile(store, device).status, status::invalidFile);
#ifndef _WIN32
    ::alarm(0);
#endif
}

TEST_F(PortableFileTest, ImportIntoUnusableBankReportsStorage)
{
    writeFileBytes(file("vox.opreset"), portableBytes(voxValues, u"Vox A"));

    Bytes corrupt = testing::version4Bank({});
    corrupt.push_back(7);
    writeFileBytes(home.bankFile(4), corrupt);
    BankStore store;
    EXPECT_EQ(importPresetFile(store, file("vox.opreset")).status, status::storageUnavailable);
    EXPECT_EQ(readFileBytes(home.bankFile(4)), corrupt);

    std::vector<testing::NamedValues> rows;
    for (int i = 0; i < 64; ++i)
        rows.push_back({distinctSettings(i), testing::asciiName("Full " + std::to_string(i))});
    writeFileBytes(home.bankFile(4), testing::version4Bank(rows));
    EXPECT_EQ(importPresetFile(store, file("vox.opreset")).status, status::storageUnavailableOrFull);

    std::filesystem::remove_all(home.root() / "BRIMaudio");
    writeFileBytes(home.root() / "BRIMaudio", Bytes{'x'});
    EXPECT_EQ(importPresetFile(store, file("vox.opreset")).status, status::storageUnavailable);

#ifdef _WIN32
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
#else
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
#endif
    EXPECT_EQ(importPresetFile(store, file("vox.opreset")).status, status::storageUnavailable);
}

} // namespace
} // namespace olventra::presets
