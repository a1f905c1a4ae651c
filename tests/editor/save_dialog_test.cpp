#include "editor/presets/save_dialog.h"

#include "presets/name_editing.h"
#include "presets/preset_status.h"

#include <gtest/gtest.h>

#include <string>

namespace olventra::vst3 {
namespace {

TEST(SaveDialogTyping, NameLimitsSpacesAndBackspace)
{
    SaveDialog dialog;
    dialog.open();
    EXPECT_TRUE(dialog.saveOpen);
    for (int i = 0; i < 33; ++i)
        dialog.typeCharacter(U'n');
    EXPECT_EQ(dialog.saveName.size(), 32u) << "the 33rd character is dropped";
    dialog.typeSpace();
    EXPECT_EQ(dialog.saveName.size(), 32u);

    dialog.saveName = std::u16string(31, u'n');
    dialog.typeCharacter(U'\U0001F3B8');
    EXPECT_EQ(dialog.saveName.size(), 31u) << "never half a surrogate pair";
    dialog.saveName = u"ab";
    dialog.typeCharacter(U'\U0001F3B8');
    dialog.typeCharacter(presets::backspaceKey);
    EXPECT_EQ(dialog.saveName, u"ab");
    dialog.typeCharacter(U' ');
    EXPECT_EQ(dialog.saveName, u"ab") << "a plain space is not typed";
    dialog.typeSpace();
    EXPECT_EQ(dialog.saveName, u"ab ");
}

TEST(SaveDialogKeys, CancelFocusDecidesEnter)
{
    SaveDialog dialog;
    dialog.open();
    EXPECT_EQ(dialog.enter(), SaveDialogAction::save);
    dialog.toggleCancelFocus();
    EXPECT_EQ(dialog.enter(), SaveDialogAction::cancel);
    dialog.typeCharacter(U'x');
    EXPECT_FALSE(dialog.cancelFocused) << "typing moves the focus back to the name";
    dialog.cancelName();
    EXPECT_FALSE(dialog.saveOpen);
    EXPECT_TRUE(dialog.saveName.empty());
}

TEST(SaveDialogMouse, PressesCancelSaveOrStay)
{
    struct Case {
        float x, y;
        bool onSave;
        SaveDialogAction action;
    };
    const Case cases[] = {
        {1000, 150, false, SaveDialogAction::cancel}, // Cancel button
        {800, 150, false, SaveDialogAction::none},    // inside the panel
        {800, 300, false, SaveDialogAction::cancel},  // below the header, outside
        {100, 30, true, SaveDialogAction::save},      // header Save control
        {100, 30, false, SaveDialogAction::cancel},   // elsewhere in the header
    };
    for (const Case& c : cases) {
        SaveDialog dialog;
        dialog.open();
        dialog.cancelFocused = true;
        EXPECT_EQ(dialog.press(c.x, c.y, c.onSave), c.action) << c.x << "," << c.y;
    }
}

TEST(SaveDialogPaste, TextRules)
{
    struct Case {
        const char* label;
        std::u16string before;
        std::optional<std::u16string> pasted;
        bool accepted;
        std::string_view status;
        std::u16string after;
    };
    const Case cases[] = {
        {"NoText", u"ab", std::nullopt, false, presets::status::pasteTooLong, u"ab"},
        {"TooLong", u"", std::u16string(33, u'x'), false, presets::status::pasteTooLong, u""},
        {"DoesNotFit", std::u16string(15, u'a'), std::u16string(20, u'b'), false, presets::status::pasteTooLong,
         std::u16string(15, u'a')},
        {"LineBreak", u"", u"two\nlines", false, presets::status::pasteInvalid, u""},
        {"LoneSurrogate", u"", std::u16string(1, char16_t{0xD83C}), false, presets::status::pasteInvalid, u""},
        {"TwoSpacesIntoEmpty", u"", u"  ", true, {}, u"  "},
        {"TrimmedForCheckKeptWhole", u"", u" Vox ", true, {}, u" Vox "},
        {"Appends", u"Vox", u" A", true, {}, u"Vox A"},
        {"ExactlyFills", std::u16string(30, u'a'), u"bc", true, {}, std::u16string(30, u'a') + u"bc"},
    };
    for (const Case& c : cases) {
        SaveDialog dialog;
        dialog.open();
        dialog.saveName = c.before;
        const PasteOutcome outcome =
            dialog.pasteName(c.pasted ? std::optional<std::u16string_view>(*c.pasted) : std::nullopt);
        EXPECT_EQ(outcome.accepted, c.accepted) << c.label;
        EXPECT_EQ(outcome.status, c.status) << c.label;
        EXPECT_EQ(dialog.saveName, c.after) << c.label;
    }
}

} // namespace
} // namespace olventra::vst3
