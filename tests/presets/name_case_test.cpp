#include "presets/name_case.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace olventra::presets {
namespace {

TEST(NameCase, SimpleUpperCasePerUnit)
{
    const std::pair<char16_t, char16_t> cases[] = {
        {u'a', u'A'},
        {u'z', u'Z'},
        {u'A', u'A'},
        {u'0', u'0'},
        {u' ', u' '},
        {u'\u00E9', u'\u00C9'}, // é
        {u'\u00FF', u'\u0178'}, // ÿ
        {u'\u00DF', u'\u00DF'}, // ß has no one-unit upper case
        {u'\u0101', u'\u0100'}, // ā, an every-other-unit run
        {u'\u0100', u'\u0100'},
        {u'\u03C3', u'\u03A3'},
        {u'\u03C2', u'\u03A3'}, // both sigmas
        {u'\u0430', u'\u0410'}, // Cyrillic a
        {u'\u0131', u'I'},      // dotless i
        {u'i', u'I'},           // never the Turkish dotted capital
        {u'\uFF41', u'\uFF21'}, // fullwidth a
        {char16_t{0xD83C}, char16_t{0xD83C}},
        {char16_t{0xDFB8}, char16_t{0xDFB8}}, // surrogates stay
        {u'\u4E2D', u'\u4E2D'},
    };
    for (const auto& [unit, upper] : cases)
        EXPECT_EQ(static_cast<int>(upperUnit(unit)), static_cast<int>(upper)) << std::hex << static_cast<int>(unit);
}

TEST(NameCase, ComparisonIgnoresCaseOnly)
{
    EXPECT_TRUE(sameNameIgnoringCase(u"Bass", u"bASS"));
    EXPECT_TRUE(sameNameIgnoringCase(u"\u00C9cho", u"\u00E9CHO"));
    EXPECT_FALSE(sameNameIgnoringCase(u"Bass", u"Bass "));
    EXPECT_FALSE(sameNameIgnoringCase(u"Stra\u00DFe", u"STRASSE")) << "lengths differ";
    EXPECT_FALSE(sameNameIgnoringCase(u"e\u0301", u"\u00E9")) << "no normalisation";
    EXPECT_TRUE(sameNameIgnoringCase(u"", u""));
}

TEST(NameCase, ResultDoesNotDependOnTheLocale)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "tr_TR.UTF-8"); // may be missing; the mapping must not care either way
    EXPECT_EQ(upperUnit(u'i'), u'I');
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(NameCase, SubstringSearch)
{
    EXPECT_TRUE(containsIgnoringCase(u"Level Sustained Bass", u"bass"));
    EXPECT_TRUE(containsIgnoringCase(u"Bass", u"BASS"));
    EXPECT_TRUE(containsIgnoringCase(u"Bass", u""));
    EXPECT_FALSE(containsIgnoringCase(u"Bas", u"bass"));
    EXPECT_FALSE(containsIgnoringCase(u"Drum Punch", u"drumpunch"));
    EXPECT_TRUE(containsIgnoringCase(u"Drum Punch", u"M P"));
}

} // namespace
} // namespace olventra::presets
