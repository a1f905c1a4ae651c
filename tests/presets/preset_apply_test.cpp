#include "presets/preset_apply.h"

#include "presets/factory_presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace olventra::presets {
namespace {

// Records the host traffic a controller would see.
class RecordingSink : public vst3::ParameterAccess
{
public:
    explicit RecordingSink(const Settings& start) : values(start) {}

    double getParamNormalized(int parameter) const override { return values[static_cast<std::size_t>(parameter)]; }
    void beginEdit(int parameter) override { calls.push_back("begin " + std::to_string(parameter)); }
    void setParamNormalized(int parameter, double value) override
    {
        values[static_cast<std::size_t>(parameter)] = value;
    }
    // The host must hear the value the controller now holds.
    void performEdit(int parameter, double value) override
    {
        const bool held = values[static_cast<std::size_t>(parameter)] == value;
        calls.push_back((held ? "perform " : "perform of a value not set ") + std::to_string(parameter));
    }
    void endEdit(int parameter) override { calls.push_back("end " + std::to_string(parameter)); }
    void setDirty() override { calls.push_back("dirty"); }

    Settings values;
    std::vector<std::string> calls;
};

constexpr int kickKeyDucking = 14;

TEST(PresetApply, OneGesturePerChangedParameterInOrder)
{
    RecordingSink sink(defaultSettings);
    const Settings& kick = factoryPresets[kickKeyDucking].values;
    const ApplyResult result = applyPresetValues(sink, kick);

    std::vector<std::string> expected;
    for (int j = 0; j < parameterCount; ++j) {
        if (kick[static_cast<std::size_t>(j)] != defaultSettings[static_cast<std::size_t>(j)])
            expected.insert(expected.end(),
                            {"begin " + std::to_string(j), "perform " + std::to_string(j), "end " + std::to_string(j)});
    }
    EXPECT_EQ(sink.calls, expected);
    EXPECT_NE(std::find(sink.calls.begin(), sink.calls.end(), "perform 8"), sink.calls.end()) << "External Key changes";
    EXPECT_TRUE(result.changed) << "one undo record";
    EXPECT_EQ(result.before, defaultSettings);
    EXPECT_EQ(result.after, kick);
}

TEST(PresetApply, PresetAlreadyInEffectSendsNothing)
{
    RecordingSink sink(factoryPresets[3].values);
    const ApplyResult result = applyPresetValues(sink, factoryPresets[3].values);
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_FALSE(result.changed);
}

TEST(PresetApply, StoredValuesAreSnapped)
{
    struct Case {
        int parameter;
        double stored;
        double applied;
    };
    const Case cases[] = {
        {kKeyLowCut, 0.2312, 0.225}, {kKeyLowCut, 0.0125, 0.025}, {kKeyLowCut, 1.0, 1.0}, {kKeyLowCut, 0.0, 0.0},
        {kStyle, 0.5, 1.0},          {kStyle, 0.4999, 0.0},       {kBypass, 0.75, 1.0},   {kExternalKey, 0.2, 0.0},
        {kRatio, 1.5, 1.0},          {kRatio, -0.5, 0.0},         {kMix, 0.3, 0.3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(snapPresetValue(c.parameter, c.stored), c.applied) << c.parameter << " " << c.stored;
}

TEST(PresetApply, OffGridUserPresetStaysNamedAfterApplying)
{
    Settings stored = startHereSettings;
    stored[kKeyLowCut] = 0.2312;
    stored[kStyle] = 0.5;
    RecordingSink sink(defaultSettings);
    const ApplyResult result = applyPresetValues(sink, stored);
    EXPECT_EQ(sink.values[kKeyLowCut], 0.225);
    EXPECT_EQ(sink.values[kStyle], 1.0);

    CurrentPreset current;
    current.applied(17, result.after);
    current.check(sink.values, 18);
    EXPECT_EQ(current.presetIndex(), 17) << "not EDITED right after applying";

    sink.calls.clear();
    EXPECT_FALSE(applyPresetValues(sink, stored).changed);
    EXPECT_TRUE(sink.calls.empty()) << "applying it again sends nothing";
}

Settings roundedToSinglePrecision(Settings values)
{
    for (double& value : values)
        value = static_cast<float>(value);
    return values;
}

// A new editor names the preset the settings hold, also when the host kept them as floats.
TEST(CurrentPresetTracking, StartsOnThePresetTheSettingsHoldInSinglePrecision)
{
    Settings offGrid = factoryPresets[9].values;
    offGrid[kKeyLowCut] = 0.2312; // applied as 0.225
    std::vector<Settings> list;
    for (const FactoryPreset& preset : factoryPresets)
        list.push_back(preset.values);
    list.push_back(offGrid);
    list.push_back(startHereSettings); // a user preset equal to a factory one

    Settings almostDefault = defaultSettings;
    almostDefault[kMix] = 1.0 - 1e-15;
    Settings stepAway = roundedToSinglePrecision(startHereSettings);
    stepAway[kThreshold] = std::nextafter(static_cast<float>(stepAway[kThreshold]), 1.0f);
    Settings appliedOffGrid = offGrid;
    appliedOffGrid[kKeyLowCut] = 0.225;

    const struct {
        const char* what;
        Settings current;
        int id;
    } cases[] = {
        {"defaults", defaultSettings, defaultPresetId},
        {"defaults within a float", almostDefault, defaultPresetId},
        {"Start Here", startHereSettings, startHerePresetId},
        {"Start Here as floats", roundedToSinglePrecision(startHereSettings), startHerePresetId},
        {"Kick Key Ducking as floats", roundedToSinglePrecision(factoryPresets[14].values), 14},
        {"an off-grid user preset as applied, as floats", roundedToSinglePrecision(appliedOffGrid), 17},
        {"a float step from Start Here", stepAway, -1},
    };
    for (const auto& c : cases) {
        const CurrentPreset current(c.current, list);
        EXPECT_EQ(current.presetIndex(), c.id) << c.what;
        if (c.id >= 0) {
            EXPECT_EQ(current.reference(), appliedSettings(list[static_cast<std::size_t>(c.id)])) << c.what;
        }
    }
    EXPECT_EQ(CurrentPreset(startHereSettings, {}).presetIndex(), -1) << "an empty list names nothing";
    EXPECT_EQ(CurrentPreset().presetIndex(), -1);
}

// The header keeps a preset whose values the host rounded to single precision.
TEST(CurrentPresetTracking, SinglePrecisionRoundingIsNoEdit)
{
    CurrentPreset current;
    current.applied(startHerePresetId, startHereSettings);
    current.check(roundedToSinglePrecision(startHereSettings), 17);
    EXPECT_EQ(current.presetIndex(), startHerePresetId);
}

TEST(CurrentPresetTracking, AutomationBeyondToleranceTurnsToEdited)
{
    CurrentPreset current;
    current.applied(5, factoryPresets[5].values);
    Settings moved = factoryPresets[5].values;
    moved[kThreshold] += 1e-13;
    current.check(moved, 17);
    EXPECT_EQ(current.presetIndex(), 5);
    moved[kThreshold] += 1e-6;
    current.check(moved, 17);
    EXPECT_EQ(current.presetIndex(), -1);

    current.applied(20, factoryPresets[5].values);
    current.check(factoryPresets[5].values, 20);
    EXPECT_EQ(current.presetIndex(), -1) << "the list shrank under it";
}

TEST(PresetNavigation, PreviousAndNextWrap)
{
    EXPECT_EQ(nextPresetId(-1, 17), 1);
    EXPECT_EQ(nextPresetId(16, 17), 0);
    EXPECT_EQ(nextPresetId(16, 19), 17);
    EXPECT_EQ(previousPresetId(0, 17), 16);
    EXPECT_EQ(previousPresetId(0, 19), 18);
    EXPECT_EQ(previousPresetId(-1, 19), 18);
    EXPECT_EQ(previousPresetId(5, 19), 4);
}

TEST(PresetNavigation, OnlyFactoryPresetsAfterDefaultSetTheStatus)
{
    EXPECT_FALSE(statusAfterApplying(0));
    EXPECT_EQ(statusAfterApplying(1), std::u16string_view(u"Start at 2\u20134 dB GR on the loudest notes."));
    EXPECT_TRUE(statusAfterApplying(16));
    EXPECT_FALSE(statusAfterApplying(17));
}

} // namespace
} // namespace olventra::presets
