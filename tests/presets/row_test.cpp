#include "presets/row.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace olventra::presets {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

constexpr Settings sentinel{0.11, 0.22, 0.33, 0.44, 0.55, 0.66, 0.77, 0.88, 1.0, 1.0, 0.9, 1.0};

Bytes hex(std::string_view text)
{
    Bytes bytes;
    std::istringstream in{std::string(text)};
    unsigned value = 0;
    while (in >> std::hex >> value)
        bytes.push_back(static_cast<unsigned char>(value));
    return bytes;
}

std::string asString(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

Bytes asBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Builds a row independently of the code under test.
Bytes rowBytes(const Settings& values, std::u16string_view name, std::size_t length)
{
    Bytes bytes;
    for (double value : values) {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<unsigned char>(bits >> (8 * i)));
    }
    bytes.push_back(static_cast<unsigned char>(length & 0xFF));
    bytes.push_back(static_cast<unsigned char>(length >> 8));
    for (char16_t unit : name) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return bytes;
}

Bytes rowBytes(const Settings& values, std::u16string_view name)
{
    return rowBytes(values, name, name.size());
}

void expectSameBits(const Settings& actual, const Settings& expected)
{
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(actual[i]), std::bit_cast<std::uint64_t>(expected[i])) << "value " << i;
}

const Row untouched{sentinel, u"Untouched"};

void expectUntouched(const Row& row)
{
    expectSameBits(row.values, untouched.values);
    EXPECT_EQ(row.name, untouched.name);
}

TEST(PresetRow, WorkedExampleIsByteExact)
{
    const Bytes expected = hex("00 00 00 00 00 00 F0 3F"
                               " 00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"
                               " 7B 14 AE 47 E1 7A 84 3F  7B 14 AE 47 E1 7A 84 3F"
                               " 00 00 00 00 00 00 F0 3F  00 00 00 00 00 00 E0 3F  00 00 00 00 00 00 E8 3F"
                               " 00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"
                               " 00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"
                               " 08 00"
                               " 55 00 53 00 45 00 52 00 20 00 30 00 30 00 31 00");
    ASSERT_EQ(expected.size(), 114u);

    std::ostringstream out;
    ASSERT_TRUE(writeRow(out, defaultSettings, u"USER 001"));
    EXPECT_EQ(asBytes(out.str()), expected);

    std::istringstream in(asString(expected));
    Row row = untouched;
    ASSERT_TRUE(readRow(in, row));
    expectSameBits(row.values, defaultSettings);
    EXPECT_EQ(row.name, u"USER 001");
}

TEST(PresetRow, MagicOpensPortableFiles)
{
    EXPECT_EQ(std::string(magic.begin(), magic.end()), "OLVP");
}

// --- Names --------------------------------------------------------------------------------------

struct NameCase {
    const char* label;
    std::u16string name;
    bool valid;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.label;
}

std::u16string pairs(int count)
{
    std::u16string name;
    for (int i = 0; i < count; ++i)
        name += u"\U0001F3B8"; // one character outside the BMP: a surrogate pair
    return name;
}

std::vector<NameCase> nameCases()
{
    return {
        {"OneUnit", u"A", true},
        {"ThirtyTwoUnits", std::u16string(32, u'x'), true},
        {"Empty", u"", false},
        {"ThirtyThreeUnits", std::u16string(33, u'x'), false},
        {"LeadingSpace", u" Lead", false},
        {"TrailingSpace", u"Trail ", false},
        {"OnlySpace", u" ", false},
        {"InnerSpace", u"A B", true},
        {"TwoInnerSpaces", u"A  B", true},
        {"SixteenPairs", pairs(16), true},
        {"SixteenPairsPlusOne", pairs(16) + u"x", false},
        {"PairInMiddle", u"a\U0001F3B8b", true},
        {"Tab", u"a\tb", false},
        {"LineFeed", u"a\nb", false},
        {"CarriageReturn", u"a\rb", false},
        {"Nul", std::u16string(u"a\0b", 3), false},
        {"UnitSeparator", u"a\u001Fb", false},
        {"Delete", u"a\u007Fb", false},
        {"C1Start", u"a\u0080b", false},
        {"NextLine", u"a\u0085b", false},
        {"C1End", u"a\u009Fb", false},
        {"AfterC1", u"a\u00A0b", true},
        {"NoBreakSpaceAtEnds", u"\u00A0ab\u00A0", true},
        {"LeftToRightEmbedding", u"a\u202Ab", false},
        {"RightToLeftOverride", u"a\u202Eb", false},
        {"BeforeEmbeddings", u"a\u2029b", true},
        {"AfterOverrides", u"a\u202Fb", true},
        {"LeftToRightIsolate", u"a\u2066b", false},
        {"PopDirectionalIsolate", u"a\u2069b", false},
        {"BeforeIsolates", u"a\u2065b", true},
        {"AfterIsolates", u"a\u206Ab", true},
        {"LeftToRightMark", u"a\u200Eb", true},
        {"MarksAtEnds", u"\u200Eab\u200F", true},
        {"LineSeparator", u"a\u2028b", true},
        {"ByteOrderMark", u"\uFEFFab", true},
        {"Noncharacter", u"a\uFFFF", true},
        {"LoneLowSurrogate", u"a\xDC00z", false},
        {"LoneLowAtStart", u"\xDFFFz", false},
        {"HighSurrogateAtEnd", u"az\xD800", false},
        {"HighSurrogateThenLetter", u"a\xDBFFz", false},
        {"TwoHighSurrogates", u"\xD800\xD800\xDC00", false},
        {"ReversedPair", u"\xDC00\xD800", false},
        {"PairThenLoneLow", u"\xD83C\xDFB8\xDC00", false},
    };
}

class PresetName : public ::testing::TestWithParam<NameCase>
{};

TEST_P(PresetName, FollowsTheNameRule)
{
    EXPECT_EQ(validName(GetParam().name), GetParam().valid);
}

TEST_P(PresetName, ReadingAndWritingApplyTheSameRule)
{
    const auto& c = GetParam();
    std::ostringstream out;
    EXPECT_EQ(writeRow(out, sentinel, c.name), c.valid);
    if (!c.valid) {
        EXPECT_TRUE(out.str().empty()) << "a refused row must write nothing";
    }

    // Hand-built row, so an invalid name on disk is tested as well.
    std::istringstream in(asString(rowBytes(sentinel, c.name)));
    Row row = untouched;
    EXPECT_EQ(readRow(in, row), c.valid);
    if (c.valid) {
        EXPECT_EQ(row.name, c.name);
        expectSameBits(row.values, sentinel);
    } else {
        expectUntouched(row);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PresetName, ::testing::ValuesIn(nameCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// --- Values -------------------------------------------------------------------------------------

struct ValueCase {
    const char* label;
    double value;
    bool valid;
};

class PresetValue : public ::testing::TestWithParam<ValueCase>
{};

TEST_P(PresetValue, AppliesTheValueRuleAtEveryPosition)
{
    const auto& c = GetParam();
    for (std::size_t position = 0; position < sentinel.size(); ++position) {
        Settings values = sentinel;
        values[position] = c.value;

        std::ostringstream out;
        EXPECT_EQ(writeRow(out, values, u"Name"), c.valid) << "position " << position;
        if (!c.valid) {
            EXPECT_TRUE(out.str().empty());
        }

        std::istringstream in(asString(rowBytes(values, u"Name")));
        Row row = untouched;
        EXPECT_EQ(readRow(in, row), c.valid) << "position " << position;
        if (c.valid)
            expectSameBits(row.values, values);
        else
            expectUntouched(row);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PresetValue,
                         ::testing::Values(ValueCase{"Zero", 0.0, true}, ValueCase{"One", 1.0, true},
                                           ValueCase{"NegativeZero", -0.0, true},
                                           ValueCase{"SmallestDenormal", 5e-324, true},
                                           ValueCase{"JustBelowOne", std::nextafter(1.0, 0.0), true},
                                           ValueCase{"JustAboveOne", 1.0000000000000002, false},
                                           ValueCase{"TinyNegative", -1e-300, false}, ValueCase{"NaN", nan, false},
                                           ValueCase{"Infinity", inf, false},
                                           ValueCase{"NegativeInfinity", -inf, false}, ValueCase{"Two", 2.0, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// --- Damaged rows on disk -----------------------------------------------------------------------

struct DamagedCase {
    const char* label;
    Bytes bytes;
};

void PrintTo(const DamagedCase& c, std::ostream* os)
{
    *os << c.label;
}

Bytes cut(const Bytes& bytes, std::size_t length)
{
    return Bytes(bytes.begin(), bytes.begin() + length);
}

std::vector<DamagedCase> damagedCases()
{
    const Bytes good = rowBytes(sentinel, u"USER 001"); // 114 bytes
    Bytes lowByteOnlyOfLength = cut(good, 97);
    return {
        {"Empty", {}},
        {"AfterOneValue", cut(good, 8)},
        {"After95ValueBytes", cut(good, 95)},
        {"AfterValuesBeforeLength", cut(good, 96)},
        {"AfterFirstLengthByte", cut(good, 97)},
        {"AfterLengthBeforeName", cut(good, 98)},
        {"HalfwayThroughName", cut(good, 105)},
        {"OneByteShortOfLastUnit", cut(good, 113)},
        {"LengthZero", rowBytes(sentinel, u"", 0)},
        {"LengthZeroBeforeText", rowBytes(sentinel, u"Name", 0)},
        {"LengthThirtyThree", rowBytes(sentinel, std::u16string(33, u'x'))},
        {"LengthHighByteSet", rowBytes(sentinel, std::u16string(256, u'x'), 0x0100)},
        {"LengthHighByteSetLowByteTwo", rowBytes(sentinel, u"ab", 0x0102)},
        {"LengthLongerThanData", rowBytes(sentinel, u"abc", 4)},
    };
}

class PresetDamaged : public ::testing::TestWithParam<DamagedCase>
{};

TEST_P(PresetDamaged, IsRefusedAndLeavesTheRowUntouched)
{
    std::istringstream in(asString(GetParam().bytes));
    Row row = untouched;
    EXPECT_FALSE(readRow(in, row));
    expectUntouched(row);
}

INSTANTIATE_TEST_SUITE_P(Table, PresetDamaged, ::testing::ValuesIn(damagedCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// --- Sequences and stream state -----------------------------------------------------------------

TEST(PresetRow, RowsFollowEachOtherWithoutGaps)
{
    const Settings second{-0.0, 1.0, 0.0, 0.5, 5e-324, std::nextafter(1.0, 0.0), 0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    const std::u16string names[] = {u"A", std::u16string(32, u'Z'), pairs(16), u"USER 001"};
    const Settings values[] = {defaultSettings, second, sentinel, second};

    std::ostringstream out;
    std::size_t expectedSize = 0;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        ASSERT_TRUE(writeRow(out, values[i], names[i]));
        expectedSize += 98 + 2 * names[i].size();
        EXPECT_EQ(out.str().size(), expectedSize);
    }

    std::istringstream in(out.str());
    for (std::size_t i = 0; i < std::size(names); ++i) {
        Row row;
        ASSERT_TRUE(readRow(in, row)) << "row " << i;
        expectSameBits(row.values, values[i]);
        EXPECT_EQ(row.name, names[i]);
    }
    Row row = untouched;
    EXPECT_FALSE(readRow(in, row)) << "nothing follows the last row";
    expectUntouched(row);
}

TEST(PresetRow, RowSizesFollowTheNameLength)
{
    for (std::size_t length : {1u, 8u, 32u}) {
        std::ostringstream out;
        ASSERT_TRUE(writeRow(out, sentinel, std::u16string(length, u'n')));
        EXPECT_EQ(asBytes(out.str()), rowBytes(sentinel, std::u16string(length, u'n')));
        EXPECT_EQ(out.str().size(), 98 + 2 * length);
    }
}

// A buffer with room for `capacity` bytes, like a full disk.
class FullBuffer : public std::streambuf
{
public:
    explicit FullBuffer(std::size_t capacity) : capacity_(capacity) {}
    std::string taken;

protected:
    std::streamsize xsputn(const char* data, std::streamsize count) override
    {
        const auto n = std::min<std::streamsize>(count, static_cast<std::streamsize>(capacity_ - taken.size()));
        taken.append(data, static_cast<std::size_t>(n));
        return n;
    }
    int_type overflow(int_type ch) override
    {
        if (traits_type::eq_int_type(ch, traits_type::eof()) || taken.size() >= capacity_)
            return traits_type::eof();
        taken.push_back(traits_type::to_char_type(ch));
        return ch;
    }

private:
    std::size_t capacity_;
};

TEST(PresetRow, WriteReportsAFailingStream)
{
    std::ostringstream failed;
    failed.setstate(std::ios::badbit);
    EXPECT_FALSE(writeRow(failed, sentinel, u"Name"));

    for (std::size_t capacity : {0u, 1u, 97u, 105u}) {
        FullBuffer full(capacity);
        std::ostream out(&full);
        EXPECT_FALSE(writeRow(out, sentinel, u"Name")) << "capacity " << capacity;
    }

    // A stream set to throw on failure is reported, not propagated.
    FullBuffer full(10);
    std::ostream throwing(&full);
    throwing.exceptions(std::ios::badbit | std::ios::failbit);
    EXPECT_FALSE(writeRow(throwing, sentinel, u"Name"));
}

TEST(PresetRow, ReadOfAThrowingStreamIsRefused)
{
    std::istringstream in(asString(cut(rowBytes(sentinel, u"Name"), 50)));
    in.exceptions(std::ios::eofbit | std::ios::failbit | std::ios::badbit);
    Row row = untouched;
    EXPECT_FALSE(readRow(in, row));
    expectUntouched(row);
}

} // namespace
} // namespace olventra::presets
