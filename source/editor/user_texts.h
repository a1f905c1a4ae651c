#pragma once

#include "params/settings.h"

#include <array>
#include <string_view>

// Every fixed text the editor shows, in UTF-8, kept in one place so that wording and typography
// (ellipsis, middle dot, bullets, minus sign, double spaces) stay exact. Only texts the editor
// uses belong here: the preset operations' sentences and the file chooser's titles live with them
// (presets/preset_status.h), the factory preset names and hints with the factory table
// (presets/factory_presets.h).
namespace olventra::vst3::texts {

// Header and side column.
inline constexpr std::string_view brandName = "OLVENTRA";
inline constexpr std::string_view brandSubtitle = "DYNAMICS";
inline constexpr std::string_view formatLabel = "VST3";
inline constexpr std::string_view editedPresetName = "EDITED";

// Status line tips of the dials, by parameter index.
inline constexpr std::array<std::string_view, parameterCount> parameterTips{
    "Threshold: level where compression starts (dB).",
    "Ratio: gain reduction above threshold. DEFAULT is unity at 1:1.",
    "Knee: width of the soft compression transition (dB).",
    "Attack (ms): 0 catches more of the onset. Higher settings let more of it through.",
    "Release: how quickly the detector recovers (ms).",
    "Mix: blend of dry and compressed sound (%).",
    "Makeup: gain on the compressed signal only (dB).",
    "Range: maximum gain reduction (dB).",
    "Key source: Internal program or routed External sidechain.",
    "Bypass: send the exact unprocessed input.",
    "Key Low Cut: removes bass from the detector only (Hz). Does not EQ the audio.",
    "Style: Clean, or Level with longer recovery after sustained compression.",
};

// Status line tips of the eight header cells; the preset name cell has none.
inline constexpr std::array<std::string_view, 8> cellTips{
    "Save the current settings as a user preset",
    "Previous preset",
    "",
    "Next preset",
    "Browse factory and user presets",
    "Advanced compressor settings",
    "Show plot and control help",
    "Power / exact bypass",
};

// Status line when nothing more specific applies.
inline constexpr std::string_view idleHint = "Drag a dial  \u2022  Scroll to fine-tune  \u2022  Double-click to reset";
inline constexpr std::string_view graphFocusHint = "Graph comparison: Enter opens A/B. Space stays with your DAW.";
inline constexpr std::string_view browserSearchHint =
    "Type a preset name. Shift+Space adds a space. Use arrows and Enter to load. Esc clears.";
inline constexpr std::string_view browserHint =
    "Preset browser: Ctrl+F finds, arrows select, Enter loads, Ctrl+I imports, Ctrl+E exports.";

// Dial value words.
inline constexpr std::string_view externalKeyOn = "EXT";
inline constexpr std::string_view externalKeyOff = "INT";
inline constexpr std::string_view bypassOn = "ON";
inline constexpr std::string_view bypassOff = "OFF";
inline constexpr std::string_view styleLevel = "LEVEL";
inline constexpr std::string_view styleClean = "CLEAN";
inline constexpr std::string_view keyLowCutOff = "OFF";

// The same words as hosts show them, as their own switches write them (Key Low Cut at 0 Hz reads
// "Off" too).
inline constexpr std::string_view hostOn = "On";
inline constexpr std::string_view hostOff = "Off";
inline constexpr std::string_view hostStyleLevel = "Level";
inline constexpr std::string_view hostStyleClean = "Clean";

// Help overlay.
inline constexpr std::string_view helpTitle = "OLVENTRA  /  CONTROL HELP";
inline constexpr std::string_view helpDials = "Drag a dial vertically or use the wheel. Double-click to reset.";
inline constexpr std::string_view helpTrace = "The purple trace shows measured reduction before makeup.";

// Graph legend and scale.
inline constexpr std::string_view legendLevel = "LEVEL  /  SIGNED PCM";
inline constexpr std::string_view legendClean = "CLEAN  /  SIGNED PCM";
inline constexpr std::string_view legendInput = "\u25CF  INPUT";
inline constexpr std::string_view legendDelivered = "\u25CF  DELIVERED";
inline constexpr std::string_view keyInternal = "INTERNAL KEY";
inline constexpr std::string_view keyActive = "\u25CF  KEY";
inline constexpr std::string_view keyNotRouted = "KEY NOT ROUTED";
inline constexpr std::string_view keyWaiting = "WAITING FOR KEY STATUS";
inline constexpr std::string_view gainReductionTitle = "GAIN REDUCTION  /  BEFORE MAKEUP";
inline constexpr std::string_view waitingForAudio = "Waiting for audio";
inline constexpr std::string_view timeOneSecondAgo = "\u22121.0 s";
inline constexpr std::string_view timeNow = "NOW";
inline constexpr std::string_view latencyBypassed = "BYPASS";
inline constexpr std::string_view latencyNone = "0 SAMPLES";
inline constexpr std::string_view gainReductionScale = "GR";

// Edit history and A/B compare.
inline constexpr std::string_view undid = "Undid edit";
inline constexpr std::string_view redid = "Redid edit";
inline constexpr std::string_view keptOutsideChanges = "Kept settings changed outside this edit.";
inline constexpr std::array<std::string_view, 2> stored{"Stored A", "Stored B"};
inline constexpr std::array<std::string_view, 2> recalled{"Recalled A", "Recalled B"};

// Menu rows.
inline constexpr std::string_view menuEditValue = "Edit value\u2026";
inline constexpr std::string_view menuSwitchKeySource = "Switch key source";
inline constexpr std::string_view menuSwitchStyle = "Switch style";
inline constexpr std::string_view menuResetToDefault = "Reset to default";
inline constexpr std::string_view menuUndo = "Undo last edit";
inline constexpr std::string_view menuRedo = "Redo last edit";
inline constexpr std::string_view menuHostAutomation = "Host automation menu\u2026";
inline constexpr std::array<std::string_view, 2> menuStore{"Store settings as A", "Store settings as B"};
inline constexpr std::array<std::string_view, 2> menuRecall{"Recall settings A", "Recall settings B"};
inline constexpr std::string_view hostMenuEmpty = "This host supplied no actions for the control.";

// Typed value entry.
inline constexpr std::string_view numericHint = "Enter to apply \u00B7 Esc to cancel";
inline constexpr std::string_view valueOutOfRange = "Value outside the allowed range.";

// Preset browser.
inline constexpr std::string_view searchPlaceholder = "Find a preset  (Ctrl+F)";
inline constexpr std::string_view noMatchingPresets = "No matching presets";
inline constexpr std::string_view savedUserPreset = "Saved user preset";
inline constexpr std::string_view importRow = "Import preset file  (Ctrl+I)";
inline constexpr std::string_view exportRow = "Export highlighted user preset  (Ctrl+E)";

// Save dialog.
inline constexpr std::string_view saveTitle = "SAVE USER PRESET";
inline constexpr std::string_view saveNamePlaceholder = "Optional name (blank keeps numbering)";
inline constexpr std::string_view saveHint = "Save icon or Enter  /  Shift+Space adds a space";
inline constexpr std::string_view cancelHint = "Close without saving";
inline constexpr std::string_view cancelCaption = "Cancel";

} // namespace olventra::vst3::texts
