// One bank file, the same bytes on every platform: linux_bank.olv4 was written by the Linux build
// saving the rows below one by one. Both builds must write exactly those bytes from the same saves
// and read the file back to the same names and value bits, so a bank carried between Linux and
// Windows reads byte for byte.
#include "presets/bank_store.h"

#include "bank_bytes.h"
#include "presets/factory_presets.h"
#include "presets/preset_status.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace olventra::presets {
namespace {

using testing::Bytes;
using testing::NamedValues;
using testing::readFileBytes;

const std::filesystem::path fixture = std::filesystem::path(OLVENTRA_TESTS_DIR) / "presets" / "linux_bank.olv4";

// Names beyond ASCII (Latin-1, a CJK character, a surrogate pair, 32 units) and values at the
// edges of what a row holds (0, 1, the smallest subnormal, the largest double below 1, thirds).
std::vector<NamedValues> fixtureRows()
{
    Settings edges = defaultSettings;
    edges[0] = 0.0;
    edges[1] = 1.0;
    edges[2] = std::numeric_limits<double>::denorm_min();
    edges[3] = std::nextafter(1.0, 0.0);
    edges[4] = 1.0 / 3.0;
    edges[5] = 2.0 / 3.0;
    Settings thirds = defaultSettings;
    for (std::size_t i = 0; i < thirds.size(); ++i)
        thirds[i] = static_cast<double>(i) / 11.0;
    return {
        {testing::distinctSettings(1), u"Vox \u00C4\u00DF\u00FF"},
        {edges, u"Edges"},
        {thirds, u"\u9F13 Drums"},
        {testing::distinctSettings(4), u"Guitar \U0001F3B8"},
        {testing::distinctSettings(5), u"Thirty-two units of name, exactl"},
    };
}

class BankFixtureTest : public ::testing::Test
{
protected:
    testing::TemporaryDataHome home;
};

TEST_F(BankFixtureTest, SavingItsRowsWritesTheFixturesBytes)
{
    const Bytes expected = readFileBytes(fixture);
    ASSERT_FALSE(expected.empty()) << fixture;
    EXPECT_EQ(expected, testing::version4Bank(fixtureRows())) << "the rows' own bytes";
    BankStore store;
    for (const NamedValues& row : fixtureRows())
        ASSERT_EQ(store.saveBank(row.name, row.values).status, status::saved);
    EXPECT_EQ(readFileBytes(home.bankFile(4)), expected);
}

TEST_F(BankFixtureTest, ItReadsBackToTheSameNamesAndBitsAndGrowsByOneRow)
{
    testing::writeFileBytes(home.bankFile(4), readFileBytes(fixture));
    BankStore store;
    ASSERT_TRUE(store.loadBank());
    const std::vector<NamedValues> rows = fixtureRows();
    ASSERT_EQ(store.userPresetCount(), static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(store.userNames()[r], rows[r].name) << r;
        const Settings& loaded = store.presets()[factoryPresetCount + r];
        for (std::size_t i = 0; i < loaded.size(); ++i)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(loaded[i]), std::bit_cast<std::uint64_t>(rows[r].values[i]))
                << "row " << r << " value " << i;
    }

    ASSERT_EQ(store.saveBank(u"Next", testing::distinctSettings(6)).status, status::saved);
    std::vector<NamedValues> grown = rows;
    grown.push_back({testing::distinctSettings(6), u"Next"});
    EXPECT_EQ(readFileBytes(home.bankFile(4)), testing::version4Bank(grown));
}

} // namespace
} // namespace olventra::presets
