#include "editor/user_texts.h"

#include "editor/paint/graph_plot.h"
#include "editor/paint/value_text.h"
#include "presets/preset_status.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace olventra::vst3 {
namespace {

// Expected texts written out independently of the header, with every non-ASCII character as
// its UTF-8 bytes: E2 80 A6 ellipsis, C2 B7 middle dot, E2 80 A2 bullet, E2 88 92 minus sign,
// E2 97 8F black circle.
struct TextCase {
    std::string_view actual;
    std::string_view expected;
};

const std::vector<TextCase>& textCases()
{
    static const std::vector<TextCase> cases{
        {texts::brandName, "OLVENTRA"},
        {texts::brandSubtitle, "DYNAMICS"},
        {texts::formatLabel, "VST3"},
        {texts::editedPresetName, "EDITED"},
        {texts::parameterTips[0], "Threshold: level where compression starts (dB)."},
        {texts::parameterTips[1], "Ratio: gain reduction above threshold. DEFAULT is unity at 1:1."},
        {texts::parameterTips[2], "Knee: width of the soft compression transition (dB)."},
        {texts::parameterTips[3], "Attack (ms): 0 catches more of the onset. Higher settings let more of it through."},
        {texts::parameterTips[4], "Release: how quickly the detector recovers (ms)."},
        {texts::parameterTips[5], "Mix: blend of dry and compressed sound (%)."},
        {texts::parameterTips[6], "Makeup: gain on the compressed signal only (dB)."},
        {texts::parameterTips[7], "Range: maximum gain reduction (dB)."},
        {texts::parameterTips[8], "Key source: Internal program or routed External sidechain."},
        {texts::parameterTips[9], "Bypass: send the exact unprocessed input."},
        {texts::parameterTips[10], "Key Low Cut: removes bass from the detector only (Hz). Does not EQ the audio."},
        {texts::parameterTips[11], "Style: Clean, or Level with longer recovery after sustained compression."},
        {texts::cellTips[0], "Save the current settings as a user preset"},
        {texts::cellTips[1], "Previous preset"},
        {texts::cellTips[2], ""},
        {texts::cellTips[3], "Next preset"},
        {texts::cellTips[4], "Browse factory and user presets"},
        {texts::cellTips[5], "Advanced compressor settings"},
        {texts::cellTips[6], "Show plot and control help"},
        {texts::cellTips[7], "Power / exact bypass"},
        {texts::idleHint, "Drag a dial  \xE2\x80\xA2  Scroll to fine-tune  \xE2\x80\xA2  Double-click to reset"},
        {texts::graphFocusHint, "Graph comparison: Enter opens A/B. Space stays with your DAW."},
        {texts::browserSearchHint,
         "Type a preset name. Shift+Space adds a space. Use arrows and Enter to load. Esc clears."},
        {texts::browserHint,
         "Preset browser: Ctrl+F finds, arrows select, Enter loads, Ctrl+I imports, Ctrl+E exports."},
        {texts::externalKeyOn, "EXT"},
        {texts::externalKeyOff, "INT"},
        {texts::bypassOn, "ON"},
        {texts::bypassOff, "OFF"},
        {texts::styleLevel, "LEVEL"},
        {texts::styleClean, "CLEAN"},
        {texts::keyLowCutOff, "OFF"},
        {texts::hostOn, "On"},
        {texts::hostOff, "Off"},
        {texts::hostStyleLevel, "Level"},
        {texts::hostStyleClean, "Clean"},
        {texts::helpTitle, "OLVENTRA  /  CONTROL HELP"},
        {texts::helpDials, "Drag a dial vertically or use the wheel. Double-click to reset."},
        {texts::helpTrace, "The purple trace shows measured reduction before makeup."},
        {texts::legendLevel, "LEVEL  /  SIGNED PCM"},
        {texts::legendClean, "CLEAN  /  SIGNED PCM"},
        {texts::legendInput, "\xE2\x97\x8F  INPUT"},
        {texts::legendDelivered, "\xE2\x97\x8F  DELIVERED"},
        {texts::keyInternal, "INTERNAL KEY"},
        {texts::keyActive, "\xE2\x97\x8F  KEY"},
        {texts::keyNotRouted, "KEY NOT ROUTED"},
        {texts::keyWaiting, "WAITING FOR KEY STATUS"},
        {texts::gainReductionTitle, "GAIN REDUCTION  /  BEFORE MAKEUP"},
        {texts::waitingForAudio, "Waiting for audio"},
        {texts::timeOneSecondAgo, "\xE2\x88\x92"
                                  "1.0 s"},
        {texts::timeNow, "NOW"},
        {texts::latencyBypassed, "BYPASS"},
        {texts::latencyNone, "0 SAMPLES"},
        {texts::gainReductionScale, "GR"},
        {texts::undid, "Undid edit"},
        {texts::redid, "Redid edit"},
        {texts::keptOutsideChanges, "Kept settings changed outside this edit."},
        {texts::stored[0], "Stored A"},
        {texts::stored[1], "Stored B"},
        {texts::recalled[0], "Recalled A"},
        {texts::recalled[1], "Recalled B"},
        {texts::menuEditValue, "Edit value\xE2\x80\xA6"},
        {texts::menuSwitchKeySource, "Switch key source"},
        {texts::menuSwitchStyle, "Switch style"},
        {texts::menuResetToDefault, "Reset to default"},
        {texts::menuUndo, "Undo last edit"},
        {texts::menuRedo, "Redo last edit"},
        {texts::menuHostAutomation, "Host automation menu\xE2\x80\xA6"},
        {texts::menuStore[0], "Store settings as A"},
        {texts::menuStore[1], "Store settings as B"},
        {texts::menuRecall[0], "Recall settings A"},
        {texts::menuRecall[1], "Recall settings B"},
        {texts::hostMenuEmpty, "This host supplied no actions for the control."},
        {texts::numericHint, "Enter to apply \xC2\xB7 Esc to cancel"},
        {texts::valueOutOfRange, "Value outside the allowed range."},
        {texts::searchPlaceholder, "Find a preset  (Ctrl+F)"},
        {texts::noMatchingPresets, "No matching presets"},
        {texts::savedUserPreset, "Saved user preset"},
        {texts::importRow, "Import preset file  (Ctrl+I)"},
        {texts::exportRow, "Export highlighted user preset  (Ctrl+E)"},
        {texts::saveTitle, "SAVE USER PRESET"},
        {texts::saveNamePlaceholder, "Optional name (blank keeps numbering)"},
        {texts::saveHint, "Save icon or Enter  /  Shift+Space adds a space"},
        {texts::cancelHint, "Close without saving"},
        {texts::cancelCaption, "Cancel"},
        {presets::status::pasteTooLong, "Paste a single name, up to 32 characters"},
        {presets::status::pasteInvalid, "Paste a valid single-line preset name"},
        {presets::status::storageUnavailableOrFull, "Preset storage unavailable, unreadable or full"},
        {presets::status::invalidName, "Enter a valid preset name"},
        {presets::status::nameInUse, "That preset name is already in use"},
        {presets::status::settingsUnsaveable, "Current settings cannot be saved"},
        {presets::status::notSaved, "Preset could not be saved"},
        {presets::status::saved, "Preset saved"},
        {presets::chooser_title::exportPreset, "Export OLVENTRA preset to a new file"},
        {presets::chooser_title::importPreset, "Import OLVENTRA preset"},
        {presets::status::pickerFailed, "Preset file picker could not open"},
        {presets::status::exported, "Preset exported"},
        {presets::status::exportFailed, "Export failed: choose a new writable file"},
        {presets::status::notExported, "Preset could not be exported"},
        {presets::status::invalidFile, "Invalid OLVENTRA preset file"},
        {presets::status::storageUnavailable, "Preset storage unavailable or unreadable"},
        {presets::status::notImported, "Preset could not be imported"},
        {presets::status::imported, "Preset imported. Select its row to load it."},
    };
    return cases;
}

TEST(UserTexts, EveryTextMatchesByteForByte)
{
    for (const TextCase& c : textCases()) {
        EXPECT_EQ(c.actual, c.expected);
    }
}

// The words users read on the dials, in the host's controls and on the graph come from the table.
TEST(UserTexts, ShownWordsComeFromTheTable)
{
    const struct {
        std::string shown;
        std::string_view text;
    } cases[] = {
        {editor::valueText(kExternalKey, 0.0), texts::externalKeyOff},
        {editor::valueText(kExternalKey, 1.0), texts::externalKeyOn},
        {editor::valueText(kBypass, 0.0), texts::bypassOff},
        {editor::valueText(kBypass, 1.0), texts::bypassOn},
        {editor::valueText(kStyle, 0.0), texts::styleClean},
        {editor::valueText(kStyle, 1.0), texts::styleLevel},
        {editor::valueText(kKeyLowCut, 0.0), texts::keyLowCutOff},
        {editor::hostValueText(kExternalKey, 0.0), texts::hostOff},
        {editor::hostValueText(kBypass, 1.0), texts::hostOn},
        {editor::hostValueText(kStyle, 0.0), texts::hostStyleClean},
        {editor::hostValueText(kStyle, 1.0), texts::hostStyleLevel},
        {editor::hostValueText(kKeyLowCut, 0.0), texts::hostOff},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shown, c.text);

    Settings internal = defaultSettings;
    internal[kExternalKey] = 0.0;
    Settings external = defaultSettings;
    external[kExternalKey] = 1.0;
    visual::Packet keyed{};
    keyed.keyed = 1;
    const visual::Packet unkeyed{};
    EXPECT_EQ(graph::keyStatus(internal, nullptr), texts::keyInternal);
    EXPECT_EQ(graph::keyStatus(external, nullptr), texts::keyWaiting);
    EXPECT_EQ(graph::keyStatus(external, &keyed), texts::keyActive);
    EXPECT_EQ(graph::keyStatus(external, &unkeyed), texts::keyNotRouted);
}

TEST(UserTexts, TypographyIsExact)
{
    // The ellipsis is one character, never three dots; the minus is not a hyphen.
    EXPECT_EQ(texts::menuEditValue.size(), std::string_view("Edit value").size() + 3);
    EXPECT_EQ(texts::menuEditValue.find("..."), std::string_view::npos);
    EXPECT_EQ(texts::timeOneSecondAgo.front(), '\xE2');
    EXPECT_EQ(texts::numericHint.find('.'), std::string_view::npos);
    // Double spaces around separators are part of the design.
    for (std::string_view spaced :
         {texts::idleHint, texts::helpTitle, texts::legendLevel, texts::legendInput, texts::gainReductionTitle,
          texts::searchPlaceholder, texts::importRow, texts::exportRow, texts::saveHint}) {
        EXPECT_NE(spaced.find("  "), std::string_view::npos) << spaced;
    }
}

TEST(UserTexts, NoStrayWhitespaceOrControlCharacters)
{
    for (const TextCase& c : textCases()) {
        if (c.actual.empty()) {
            continue;
        }
        EXPECT_NE(c.actual.front(), ' ') << c.actual;
        EXPECT_NE(c.actual.back(), ' ') << c.actual;
        EXPECT_EQ(c.actual.find("   "), std::string_view::npos) << c.actual;
        for (char ch : c.actual) {
            EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20) << c.actual;
        }
    }
}

} // namespace
} // namespace olventra::vst3
