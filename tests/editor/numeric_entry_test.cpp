#include "editor/input/numeric_entry.h"

#include "editor/parameter_access_fake.h"
#include "editor/state/edit_history.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <locale>
#include <optional>
#include <stdexcept>
#include <string>

namespace olventra::vst3 {
namespace {

using testing::gestureCalls;
using testing::ParameterAccessFake;

struct TypedCase {
    int param;
    const char* text;
    std::optional<double> normalized; // empty: "Value outside the allowed range."
};

const TypedCase typedCases[] = {
    {kThreshold, "-12", 68.0 / 80.0},
    {kThreshold, "-12.5", 67.5 / 80.0},
    {kThreshold, "-80", 0.0},              // the minimum itself
    {kThreshold, "-80.001", std::nullopt}, // just below it
    {kThreshold, "0", 1.0},
    {kThreshold, "0.000", 1.0},
    {kThreshold, "-0", 1.0},
    {kThreshold, "0.001", std::nullopt},
    {kThreshold, "1e3", std::nullopt}, // no exponent
    {kThreshold, "", std::nullopt},
    {kThreshold, "-", std::nullopt},
    {kThreshold, ".", std::nullopt},
    {kThreshold, "--1", std::nullopt},
    {kThreshold, "-1-", std::nullopt},
    {kThreshold, "-1.2.3", std::nullopt},
    // A comma separates the decimals as a point does, whatever the locale; one separator at most.
    {kThreshold, "-2,5", 77.5 / 80.0},
    {kThreshold, "-2,50", 77.5 / 80.0},
    {kMakeup, ",5", 36.5 / 72.0},
    {kMix, "50,", 0.5},
    {kThreshold, ",", std::nullopt},
    {kThreshold, "-1,2,5", std::nullopt},
    {kThreshold, "-1,2.5", std::nullopt},
    {kThreshold, "-1.2,5", std::nullopt},
    {kThreshold, "-,", std::nullopt},
    {kThreshold, "+0", std::nullopt},
    {kThreshold, " -1", std::nullopt},
    {kThreshold, "-inf", std::nullopt},
    {kThreshold, "nan", std::nullopt},
    {kThreshold, "-000000000000012", 68.0 / 80.0},   // 16 characters
    {kThreshold, "-0000000000000012", std::nullopt}, // 17 characters
    {kThreshold, "-1\xC4\xB0", std::nullopt},        // U+0130, whose low byte is '0'
    {kKeyLowCut, "123", 123.0 / 400.0},              // the edit snaps it to 120 Hz
    {kKeyLowCut, "400", 1.0},
    {kKeyLowCut, "400.1", std::nullopt},
    {kKeyLowCut, "-1", std::nullopt},
    {kAttack, "1000", 1.0},
    {kAttack, "1000.5", std::nullopt},
    {kAttack, "0.5", 0.0005},
    {kAttack, ".5", 0.0005},
    {kRatio, "1", 0.0},
    {kRatio, "0.9", std::nullopt},
    {kRatio, "20.5", 0.5},
    {kRatio, "40", 1.0},
    {kMakeup, "-36", 0.0},
    {kMakeup, "36", 1.0},
    {kMix, "50.", 0.5},
};

void checkTypedTable()
{
    for (const TypedCase& c : typedCases) {
        SCOPED_TRACE(::testing::Message() << "parameter " << c.param << " text \"" << c.text << '"');
        const auto parsed = parsePlainValue(c.param, c.text);
        ASSERT_EQ(parsed.has_value(), c.normalized.has_value());
        if (parsed) {
            EXPECT_NEAR(*parsed, *c.normalized, 1e-15);
        }
    }
}

void checkFormatting()
{
    EXPECT_EQ(formatPlainValue(kThreshold, 1.0), "0.000");
    EXPECT_EQ(formatPlainValue(kThreshold, 0.85), "-12.000");
    EXPECT_EQ(formatPlainValue(kRatio, 0.5), "20.500");
    EXPECT_EQ(formatPlainValue(kRelease, 0.01), "100.000");
    EXPECT_EQ(formatPlainValue(kAttack, 0.0005), "0.500");
    EXPECT_EQ(formatPlainValue(kKeyLowCut, 0.3), "120.000");
    EXPECT_EQ(formatPlainValue(kMakeup, 1.0 / 3.0), "-12.000");
    // Every prefilled text parses back to its own value.
    for (int p = 0; p < parameterCount; ++p) {
        for (double v : {0.0, 0.25, 0.5, 1.0}) {
            const std::string text = formatPlainValue(p, v);
            const auto back = parsePlainValue(p, text);
            ASSERT_TRUE(back.has_value()) << p << " " << text;
            EXPECT_NEAR(*back, v, 1e-3) << p << " " << text;
        }
    }
}

TEST(NumericEntryParse, TypedTextsFollowTheRangeRules)
{
    checkTypedTable();
    checkFormatting();
}

// Sets the process's C and C++ locales to a comma-decimal one for one test.
class CommaLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifdef _WIN32
        // mingw-w64's C++ library knows the "C" locale alone; the C library's German one bites.
        ASSERT_NE(std::setlocale(LC_ALL, "German_Germany.1252"), nullptr);
#else
        try {
            std::locale::global(std::locale("de_DE.UTF-8"));
        } catch (const std::runtime_error&) {
            FAIL() << "locale de_DE.UTF-8 is not available; scripts/deps generates it";
        }
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
#endif
        // The locale really bites: printf now writes a comma.
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%.3f", 0.5);
        ASSERT_STREQ(buffer, "0,500");
    }
    void TearDown() override
    {
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
    }
};

TEST_F(CommaLocale, TypedTextsFollowTheSameRules)
{
    checkTypedTable();
    checkFormatting();
}

// --- the text model --------------------------------------------------------------------------

TEST(NumericEntryText, PrefilledValueIsReplacedByTyping)
{
    NumericEntry entry;
    ASSERT_TRUE(entry.start(kThreshold, 1.0));
    EXPECT_EQ(entry.text(), "0.000");
    EXPECT_TRUE(entry.selected());
    for (char32_t c : U"-12") {
        if (c != 0) {
            EXPECT_TRUE(entry.type(c));
        }
    }
    EXPECT_EQ(entry.text(), "-12");
    EXPECT_FALSE(entry.selected());
    ASSERT_TRUE(entry.value().has_value());
    EXPECT_DOUBLE_EQ(*entry.value(), 0.85);
}

TEST(NumericEntryText, ASeventeenthCharacterCannotBeTyped)
{
    NumericEntry entry;
    entry.start(kRelease, 0.0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(entry.type(U'1'));
    }
    EXPECT_FALSE(entry.type(U'1'));
    EXPECT_EQ(entry.text(), std::string(16, '1'));
}

TEST(NumericEntryText, OnlyDigitsMinusPointAndCommaAreTaken)
{
    NumericEntry entry;
    entry.start(kMix, 0.5);
    // Letters, space, and characters whose low byte is a digit, '-', '.' or ','.
    for (char32_t c :
         {U'e', U' ', U'+', U'\u012C', U'\u0130', U'\u022D', U'\u012E', U'\uFF11', U'\u0661', U'\x7F', U'\0'}) {
        EXPECT_FALSE(entry.type(c)) << static_cast<unsigned>(c);
    }
    // Refused characters leave the prefilled text and its selection alone.
    EXPECT_EQ(entry.text(), "50.000");
    EXPECT_TRUE(entry.selected());
}

// "-2,5" typed in a comma locale is −2.5 dB; dropping the comma made it −25 dB.
TEST(NumericEntryText, CommaTypedAsTheDecimalSeparatorIsKept)
{
    NumericEntry entry;
    ASSERT_TRUE(entry.start(kThreshold, 1.0));
    for (char32_t c : {U'-', U'2', U',', U'5'}) {
        EXPECT_TRUE(entry.type(c)) << static_cast<unsigned>(c);
    }
    EXPECT_EQ(entry.text(), "-2,5");
    ASSERT_TRUE(entry.value().has_value());
    EXPECT_DOUBLE_EQ(*entry.value(), 77.5 / 80.0);
}

TEST(NumericEntryText, BackspaceClearsASelectionOrRemovesOneCharacter)
{
    NumericEntry entry;
    entry.start(kKnee, 0.5);
    entry.backspace();
    EXPECT_EQ(entry.text(), "");
    EXPECT_FALSE(entry.selected());
    entry.backspace();
    EXPECT_EQ(entry.text(), "");

    entry.type(U'1');
    entry.type(U'2');
    entry.backspace();
    EXPECT_EQ(entry.text(), "1");
    EXPECT_TRUE(entry.selectAll());
    entry.type(U'7');
    EXPECT_EQ(entry.text(), "7");
}

TEST(NumericEntryText, AClosedEntryTakesNothing)
{
    NumericEntry entry;
    EXPECT_FALSE(entry.type(U'1'));
    EXPECT_FALSE(entry.selectAll());
    EXPECT_FALSE(entry.value().has_value());
    EXPECT_FALSE(entry.start(12, 0.5));
    EXPECT_FALSE(entry.open());

    entry.start(kMix, 0.5);
    entry.close();
    EXPECT_FALSE(entry.open());
    EXPECT_EQ(entry.text(), "");
}

TEST(NumericEntryText, ARefusedTextKeepsTheEntryForCorrection)
{
    NumericEntry entry;
    entry.start(kThreshold, 1.0);
    for (char32_t c : {U'-', U'8', U'0', U'.', U'0', U'0', U'1'}) {
        entry.type(c);
    }
    EXPECT_FALSE(entry.value().has_value());
    EXPECT_TRUE(entry.open());
    EXPECT_EQ(entry.text(), "-80.001");
    entry.backspace();
    ASSERT_TRUE(entry.value().has_value());
    EXPECT_EQ(*entry.value(), 0.0);
}

TEST(NumericEntryText, KeyLowCutTypedAs123AppliesOneGestureAt120Hz)
{
    ParameterAccessFake host;
    Slots slots;
    EditHistory history{host, slots};
    NumericEntry entry;
    entry.start(kKeyLowCut, host.values[kKeyLowCut]);
    for (char32_t c : {U'1', U'2', U'3'}) {
        entry.type(c);
    }
    const auto value = entry.value();
    ASSERT_TRUE(value.has_value());
    history.changeOnce(entry.param(), *value);
    EXPECT_EQ(host.calls, gestureCalls(kKeyLowCut, 0.3));
    EXPECT_EQ(history.undoStack().size(), 1u);
}

} // namespace
} // namespace olventra::vst3
