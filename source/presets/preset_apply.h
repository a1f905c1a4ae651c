#pragma once

#include "params/parameter_access.h"
#include "params/settings.h"

#include <optional>
#include <span>
#include <string_view>

namespace olventra::presets {

// Two settings count as the same preset when every value differs by less than this.
inline constexpr double presetMatchTolerance = 1e-12;

// The value a stored preset value is applied as: clamped to 0..1, switches (External Key, Bypass,
// Style) to 0 or 1 at 0.5, Key Low Cut to its 41 steps of 10 Hz (halves away from zero).
double snapPresetValue(int parameter, double stored);

// Every value of a stored preset as it is applied.
Settings appliedSettings(const Settings& stored);

// Every value differs by less than presetMatchTolerance.
bool settingsMatch(const Settings& a, const Settings& b);

// Every value is the same once both are rounded to single precision. Hosts may keep parameter
// values as floats (Ardour does), so a project saved on a preset reopens a rounding away from it;
// the editor still names the preset.
bool sameInSinglePrecision(const Settings& a, const Settings& b);

// The first preset of `presets` (factory, then user) that holds `current` as applied, by
// sameInSinglePrecision; -1 for none.
int presetHolding(const Settings& current, std::span<const Settings> presets);

// The settings before and after applying; `changed` when they differ enough to be an undo step.
struct ApplyResult {
    Settings before{};
    Settings after{};
    bool changed = false;
};

// Applies a stored preset in parameter order, one gesture (beginEdit, setParamNormalized,
// performEdit, endEdit) per parameter whose current value differs from the value it would get;
// unchanged parameters cause no host traffic.
ApplyResult applyPresetValues(vst3::ParameterAccess& parameters, const Settings& stored);

// The status text after applying a preset: a factory preset's hint for ids 1 to 16, nothing for
// DEFAULT and user presets (the status line stays as it was).
std::optional<std::u16string_view> statusAfterApplying(int id);

// Previous and Next over the whole list (factory, then user presets).
int previousPresetId(int presetIndex, int presetCount);
int nextPresetId(int presetIndex, int presetCount);

// Which preset the plug-in holds: its id and the values it was applied or saved with, so that
// host automation or another editor moving a value turns the header to "EDITED".
class CurrentPreset
{
public:
    // None: "EDITED".
    CurrentPreset() = default;
    // A new editor names the preset the settings hold (presetHolding), or none.
    CurrentPreset(const Settings& current, std::span<const Settings> presets);

    int presetIndex() const { return id_; }
    // The values the current preset was applied or saved with.
    const Settings& reference() const { return reference_; }

    // After applying a preset: compared against what was applied, so a stored off-grid switch or
    // Key Low Cut value does not read as an edit.
    void applied(int id, const Settings& appliedValues);
    // After saving the current settings as a user preset.
    void saved(int id, const Settings& values) { applied(id, values); }
    // Any edit made in the editor.
    void edited() { id_ = -1; }
    // On every repaint, and after a bank reload shrank the list: the settings must still hold the
    // preset's values (sameInSinglePrecision).
    void check(const Settings& current, int presetCount);

private:
    int id_ = -1;
    Settings reference_{};
};

} // namespace olventra::presets
