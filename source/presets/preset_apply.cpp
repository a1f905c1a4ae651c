#include "presets/preset_apply.h"

#include "params/value_snap.h"

#include "presets/factory_presets.h"

#include <algorithm>
#include <cmath>

namespace olventra::presets {

double snapPresetValue(int parameter, double stored)
{
    // A stored value that cannot be applied (NaN) goes to 0, as a negative one does.
    return snapValue(parameter, stored).value_or(0.0);
}

Settings appliedSettings(const Settings& stored)
{
    Settings out{};
    for (int j = 0; j < parameterCount; ++j)
        out[static_cast<std::size_t>(j)] = snapPresetValue(j, stored[static_cast<std::size_t>(j)]);
    return out;
}

bool settingsMatch(const Settings& a, const Settings& b)
{
    for (std::size_t j = 0; j < a.size(); ++j) {
        if (!(std::fabs(a[j] - b[j]) < presetMatchTolerance))
            return false;
    }
    return true;
}

bool sameInSinglePrecision(const Settings& a, const Settings& b)
{
    for (std::size_t j = 0; j < a.size(); ++j) {
        if (static_cast<float>(a[j]) != static_cast<float>(b[j]))
            return false;
    }
    return true;
}

int presetHolding(const Settings& current, std::span<const Settings> presets)
{
    for (std::size_t id = 0; id < presets.size(); ++id) {
        if (sameInSinglePrecision(current, appliedSettings(presets[id])))
            return static_cast<int>(id);
    }
    return -1;
}

ApplyResult applyPresetValues(vst3::ParameterAccess& parameters, const Settings& stored)
{
    ApplyResult result;
    for (int j = 0; j < parameterCount; ++j)
        result.before[static_cast<std::size_t>(j)] = parameters.getParamNormalized(j);
    for (int j = 0; j < parameterCount; ++j) {
        // Compared with the value it would be given: an off-grid stored value that is already in
        // effect must not cost the host an empty gesture.
        const double value = snapPresetValue(j, stored[static_cast<std::size_t>(j)]);
        if (parameters.getParamNormalized(j) == value)
            continue;
        parameters.beginEdit(j);
        parameters.setParamNormalized(j, value);
        parameters.performEdit(j, value);
        parameters.endEdit(j);
    }
    for (int j = 0; j < parameterCount; ++j)
        result.after[static_cast<std::size_t>(j)] = parameters.getParamNormalized(j);
    result.changed = !settingsMatch(result.before, result.after);
    return result;
}

std::optional<std::u16string_view> statusAfterApplying(int id)
{
    if (id >= 1 && id < static_cast<int>(factoryPresetCount))
        return factoryPresets[static_cast<std::size_t>(id)].hint;
    return std::nullopt;
}

int previousPresetId(int presetIndex, int presetCount)
{
    return presetIndex >= 1 ? presetIndex - 1 : presetCount - 1;
}

int nextPresetId(int presetIndex, int presetCount)
{
    // From "EDITED" the first step is Start Here: DEFAULT would undo the user's work.
    if (presetIndex < 0)
        return startHerePresetId;
    return presetCount > 0 ? (presetIndex + 1) % presetCount : -1;
}

CurrentPreset::CurrentPreset(const Settings& current, std::span<const Settings> presets)
{
    const int id = presetHolding(current, presets);
    if (id >= 0)
        applied(id, appliedSettings(presets[static_cast<std::size_t>(id)]));
}

void CurrentPreset::applied(int id, const Settings& appliedValues)
{
    id_ = id;
    reference_ = appliedValues;
}

void CurrentPreset::check(const Settings& current, int presetCount)
{
    if (id_ >= presetCount || (id_ >= 0 && !sameInSinglePrecision(current, reference_)))
        id_ = -1;
}

} // namespace olventra::presets
