/*
 * Drives a PresetBrowser without a panel, window or bank, through its public state and calls. A
 * list of names goes in, typed characters narrow it to result ids, and the highlight and scroll
 * follow those results. Ids are positions in the name list: the factory presets hold 0 to 16 and
 * user names follow from 17. The search and state tests open the browser with toggle first, while
 * the key and mouse tests fill the results directly to set up a list of an exact length.
 */
#include "editor/presets/preset_browser.h"

#include "presets/factory_presets.h"
#include "presets/name_editing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace olventra::vst3 {
namespace {

// User names are appended after the factory names, so the position in the returned list is the
// preset's id: with 17 factory presets, the first user name gets id 17.
std::vector<std::u16string> presetNames(std::vector<std::u16string> user = {})
{
    std::vector<std::u16string> names;
    for (const presets::FactoryPreset& preset : presets::factoryPresets)
        names.emplace_back(preset.name);
    names.insert(names.end(), user.begin(), user.end());
    return names;
}

// The result list of an unfiltered search. Each id equals its position here, which lets the key
// tests compare the highlight, an id, with an expected position.
std::vector<int> allIds(int count)
{
    std::vector<int> ids;
    for (int id = 0; id < count; ++id)
        ids.push_back(id);
    return ids;
}

// Sends each UTF-16 unit as a character of its own, so the text must hold no surrogate pairs. The
// limits test passes such a character to editPresetQuery directly.
void typeText(PresetBrowser& browser, std::u16string_view text, const std::vector<std::u16string>& names)
{
    for (char16_t unit : text)
        browser.editPresetQuery(unit, names);
}

// The user name "Slap BASS" is id 17 and "Vox" id 18, so a match in the user part must come after
// the factory matches 5, 6 and 16.
TEST(PresetBrowserSearch, SubstringIgnoringCaseInIdOrder)
{
    const auto names = presetNames({u"Slap BASS", u"Vox"});
    PresetBrowser browser;
    browser.toggle(-1, names);
    typeText(browser, u"bAsS", names);
    EXPECT_EQ(browser.results, (std::vector<int>{5, 6, 16, 17}));
    EXPECT_EQ(browser.browserHighlight, 5) << "DEFAULT no longer matches";
    EXPECT_EQ(browser.browserScroll, 0);
}

TEST(PresetBrowserSearch, SpacesOnlyListsEverything)
{
    const auto names = presetNames({u"Vox"});
    PresetBrowser browser;
    browser.toggle(0, names);
    typeText(browser, u"   ", names);
    EXPECT_EQ(browser.query, u"   ") << "the stored query keeps its spaces";
    EXPECT_EQ(browser.results, allIds(18));
}

// The highlight stays on its id while that id still matches, even though its position changes, and
// falls back to the first result once it is filtered out.
TEST(PresetBrowserSearch, HighlightKeptAndScrolledOrReset)
{
    const auto names = presetNames();
    PresetBrowser browser;
    browser.toggle(16, names); // Level Sustained Bass, position 16 of 17
    EXPECT_EQ(browser.browserHighlight, 16);
    // Eight rows are visible, so showing position 16 on the last of them needs a scroll of 16 - 7
    // = 9.
    EXPECT_EQ(browser.browserScroll, 9) << "the highlighted row is the last visible one";

    typeText(browser, u"l", names); // still matches: every name with an l
    EXPECT_EQ(browser.browserHighlight, 16);
    // The row is looked up in the results, because the filter moves id 16 to an earlier position
    // and the scroll counts positions, not ids.
    const auto position = std::find(browser.results.begin(), browser.results.end(), 16) - browser.results.begin();
    EXPECT_EQ(browser.browserScroll, std::max<int>(0, static_cast<int>(position) - 7));

    typeText(browser, u"ev", names); // "lev": Vocal Leveling, Bass Leveling, Level ...
    EXPECT_EQ(browser.browserHighlight, 16);
    EXPECT_EQ(browser.browserScroll, 0);

    typeText(browser, u"eling", names); // drops 16
    EXPECT_EQ(browser.results, (std::vector<int>{2, 5}));
    EXPECT_EQ(browser.browserHighlight, 2);
    EXPECT_EQ(browser.browserScroll, 0);

    typeText(browser, u"zzz", names);
    EXPECT_TRUE(browser.results.empty());
    EXPECT_EQ(browser.browserHighlight, -1);
}

// The limit of 32 counts UTF-16 units, not characters, so a character outside the basic plane
// costs two.
TEST(PresetBrowserSearch, QueryEditingLimitsAndBackspace)
{
    const auto names = presetNames();
    PresetBrowser browser;
    browser.toggle(0, names);
    for (int i = 0; i < 33; ++i)
        browser.editPresetQuery(U'x', names);
    EXPECT_EQ(browser.query.size(), 32u) << "the 33rd character is ignored";

    // Set directly to leave one free unit: the pair needs two, 31 + 2 = 33 is over the limit, and
    // neither half may be stored.
    browser.query = std::u16string(31, u'x');
    browser.editPresetQuery(U'\U0001F3B8', names);
    EXPECT_EQ(browser.query.size(), 31u) << "a pair that does not fit is not split";
    browser.query.assign(1, u'a');
    browser.editPresetQuery(U'\U0001F3B8', names);
    EXPECT_EQ(browser.query.size(), 3u);
    browser.editPresetQuery(presets::backspaceKey, names);
    EXPECT_EQ(browser.query, u"a") << "backspace removes the whole pair";

    // Delete and the unit separator are control characters, so neither may end up in the query.
    browser.editPresetQuery(0x7F, names);
    browser.editPresetQuery(0x1F, names);
    EXPECT_EQ(browser.query, u"a");
}

// A page is eight rows: from 2, page down lands on 10, while from 3 in a list of six it would
// reach 11 and stops at 5. Moves never wrap around.
TEST(PresetBrowserKeys, HighlightMovesAndScrolls)
{
    struct Case {
        const char* label;
        int resultCount;
        int startPosition;
        HighlightMove move;
        int expectedPosition;
    };
    const Case cases[] = {
        {"DownOnLastStays", 6, 5, HighlightMove::down, 5},
        {"UpOnFirstStays", 6, 0, HighlightMove::up, 0},
        {"PageDownClamps", 6, 3, HighlightMove::pageDown, 5},
        {"PageUpClamps", 17, 3, HighlightMove::pageUp, 0},
        {"PageDownFull", 17, 2, HighlightMove::pageDown, 10},
        {"Home", 17, 9, HighlightMove::home, 0},
        {"End", 17, 2, HighlightMove::end, 16},
    };
    for (const Case& c : cases) {
        PresetBrowser browser;
        browser.results = allIds(c.resultCount);
        browser.browserHighlight = c.startPosition;
        browser.moveHighlight(c.move);
        EXPECT_EQ(browser.browserHighlight, c.expectedPosition) << c.label;
        // Together the two checks say scroll <= position < scroll + 8, so the highlight is on a
        // visible row without fixing which one.
        EXPECT_LE(browser.browserScroll, c.expectedPosition) << c.label;
        EXPECT_GT(browser.browserScroll + 8, c.expectedPosition) << c.label << ": highlight visible";
    }

    PresetBrowser empty;
    empty.moveHighlight(HighlightMove::down);
    EXPECT_EQ(empty.browserHighlight, -1);
}

// Ten results in eight rows leave a largest scroll of 2, so five steps down stop there. The wheel
// moves the view and leaves the highlight alone.
TEST(PresetBrowserMouse, WheelScrollsOneRowWithinRange)
{
    PresetBrowser browser;
    browser.results = allIds(10);
    browser.browserHighlight = 0;
    browser.wheel(false);
    EXPECT_EQ(browser.browserScroll, 0);
    for (int i = 0; i < 5; ++i)
        browser.wheel(true);
    EXPECT_EQ(browser.browserScroll, 2);
    EXPECT_EQ(browser.browserHighlight, 0);
}

// Rows start at y 92 and are 32 high. At least one row is reserved, so no results and one result
// both put the actions at 124, and eight rows put them at 92 + 8 * 32 = 348. The two action rows
// add 64 to the bottom.
TEST(PresetBrowserMouse, GeometryFollowsResultCount)
{
    struct Case {
        int results;
        int scroll;
        int visible;
        float actionTop;
        float bottom;
    };
    const Case cases[] = {
        {0, 0, 0, 124, 188}, {1, 0, 1, 124, 188}, {2, 0, 2, 156, 220}, {17, 0, 8, 348, 412}, {17, 16, 1, 124, 188}};
    for (const Case& c : cases) {
        PresetBrowser browser;
        browser.browserOpen = true;
        browser.results = allIds(c.results);
        browser.browserScroll = c.scroll;
        EXPECT_EQ(browser.visibleRows(), c.visible) << c.results;
        EXPECT_FLOAT_EQ(browser.actionTop(), c.actionTop) << c.results;
        EXPECT_FLOAT_EQ(browser.bottom(), c.bottom) << c.results;
    }
}

TEST(PresetBrowserMouse, HitTesting)
{
    PresetBrowser browser;
    browser.browserOpen = true;
    EXPECT_EQ(browser.hitAt(800, 100).spot, BrowserSpot::noMatches) << "y 92..124 with no results does nothing";
    EXPECT_EQ(browser.hitAt(800, 130).spot, BrowserSpot::importRow) << "Import right below the reserved row";
    EXPECT_EQ(browser.hitAt(800, 170).spot, BrowserSpot::exportRow);
    EXPECT_EQ(browser.hitAt(800, 188).spot, BrowserSpot::outside);
    EXPECT_EQ(browser.hitAt(694.5f, 100).spot, BrowserSpot::outside);
    EXPECT_EQ(browser.hitAt(1041.8334f, 100).spot, BrowserSpot::outside);

    browser.results = allIds(17);
    browser.browserScroll = 3;
    EXPECT_EQ(browser.hitAt(800, 70).spot, BrowserSpot::query);
    // Five pixels into the third row. The hit reports the visible row 2, and resultAtRow adds the
    // scroll of 3 to reach position 5.
    const BrowserHit third = browser.hitAt(800, 92 + 32 * 2 + 5);
    EXPECT_EQ(third.spot, BrowserSpot::result);
    EXPECT_EQ(third.row, 2);
    EXPECT_EQ(browser.resultAtRow(third.row), 5);
    EXPECT_EQ(browser.hitAt(800, 348 + 1).spot, BrowserSpot::importRow);

    browser.browserOpen = false;
    EXPECT_FALSE(browser.overPresetBrowser(800, 100));
}

// The list has 19 entries, with A as 17 and B as 18. Cutting it to 18 removes B, which is
// highlighted, so the highlight goes to -1 and export is refused until another row is chosen.
TEST(PresetBrowserState, ToggleEscapeAndShrinkingList)
{
    const auto names = presetNames({u"A", u"B"});
    PresetBrowser browser;
    browser.toggle(-1, names);
    EXPECT_TRUE(browser.browserOpen);
    EXPECT_EQ(browser.browserHighlight, 0) << "EDITED highlights DEFAULT";
    browser.searchFocused = true;
    typeText(browser, u"B", names);
    browser.leaveSearch(18, names);
    EXPECT_FALSE(browser.searchFocused);
    EXPECT_TRUE(browser.query.empty());
    EXPECT_EQ(browser.browserHighlight, 18);

    EXPECT_TRUE(browser.exportEnabled(19));
    browser.forgetIdsBeyond(18);
    EXPECT_EQ(browser.browserHighlight, -1);
    EXPECT_FALSE(browser.exportEnabled(18));
    EXPECT_EQ(browser.results.size(), 18u);

    browser.toggle(0, names);
    EXPECT_FALSE(browser.browserOpen);
}

} // namespace
} // namespace olventra::vst3
