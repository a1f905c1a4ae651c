#include "glass/number_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

namespace {

TEST(Fixed, FormatsAsPrintfInTheCLocale)
{
    const struct {
        double value;
        int decimals;
        const char* expected;
    } cases[] = {
        {-18.0, 1, "-18.0"},
        {20.5, 1, "20.5"},
        {100.0, 0, "100"},
        {0.0, 1, "0.0"},
        {-0.04, 1, "-0.0"},
        {2.25, 1, "2.2"}, // an exact tie in binary rounds to even, as printf does
        {0.05, 1, "0.1"}, // 0.05 is slightly above the tie in binary
        {-36.0, 1, "-36.0"},
        {0.35, 1, "0.3"}, // 0.35 is slightly below the tie in binary
        {9999.95, 1, "10000.0"},
        {std::numeric_limits<double>::quiet_NaN(), 1, "nan"},
        {std::numeric_limits<double>::infinity(), 1, "inf"},
        {-std::numeric_limits<double>::infinity(), 0, "-inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value);
        EXPECT_EQ(olventra::glass::fixed(c.value, c.decimals), c.expected);
    }
}

TEST(Integer, FormatsSignedDecimals)
{
    EXPECT_EQ(olventra::glass::integer(0), "0");
    EXPECT_EQ(olventra::glass::integer(-18), "-18");
    EXPECT_EQ(olventra::glass::integer(std::numeric_limits<long long>::min()), "-9223372036854775808");
}

// Hosts built on GTK switch the process to the user's locale; our numbers must not follow it.
TEST(Fixed, IgnoresTheProcessLocale)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* german = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if ((german = std::setlocale(LC_ALL, name)) != nullptr)
            break;
    if (!german)
        GTEST_SKIP() << "no German locale on this machine";
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", -18.0);
    const std::string ours = olventra::glass::fixed(-18.0, 1);
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_STREQ(printed, "-18,0") << "the locale did not take effect";
    EXPECT_EQ(ours, "-18.0");
}

TEST(ReadDecimal, TakesPointOrCommaAndNothingElse)
{
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"-18", -18.0},
        {"-2.5", -2.5},
        {"-2,5", -2.5},
        {"+3", 3.0},
        {".5", 0.5},
        {",5", 0.5},
        {"5.", 5.0},
        {"5,", 5.0},
        {"007", 7.0},
        {"-0", -0.0},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {",", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"1,2,3", std::nullopt},
        {"1.2,3", std::nullopt},
        {"1,000.5", std::nullopt},
        {"1e3", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"1-", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> read = olventra::glass::readDecimal(c.text);
        ASSERT_EQ(read.has_value(), c.value.has_value());
        if (read) {
            EXPECT_EQ(*read, *c.value);
        }
    }
    EXPECT_FALSE(olventra::glass::readDecimal(std::string(400, '9')).has_value()) << "beyond double's range";
}

} // namespace
