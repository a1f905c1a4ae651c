#include "presets/factory_presets.h"
#include "presets/row.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace olventra::presets {
namespace {

TEST(FactoryPresets, DefaultIsExactlyTheParameterDefaults)
{
    EXPECT_EQ(factoryPresets[defaultPresetId].values, defaultSettings);
}

TEST(FactoryPresets, StartHereStoresTheWorkedValues)
{
    const Settings expected{0.775, 1.0 / 39.0, 1.0 / 6.0, 0.015, 0.011, 1.0, 0.5, 0.1, 0.0, 0.0, 0.0, 0.0};
    for (int i = 0; i < parameterCount; ++i) {
        EXPECT_DOUBLE_EQ(startHereSettings[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_EQ(std::u16string(factoryPresets[startHerePresetId].name), u"Start Here");
}

TEST(FactoryPresets, EveryPresetIsStorableUnderAUniqueName)
{
    std::set<std::u16string> names;
    for (const auto& preset : factoryPresets) {
        EXPECT_TRUE(validName(preset.name));
        EXPECT_TRUE(names.insert(preset.name).second) << "duplicate name";
        for (double v : preset.values) {
            EXPECT_TRUE(v >= 0.0 && v <= 1.0);
        }
    }
    EXPECT_DOUBLE_EQ(factoryPresets[2].values[kKeyLowCut], 0.225); // 90 Hz
    EXPECT_EQ(factoryPresets[14].values[kExternalKey], 1.0);
    EXPECT_EQ(factoryPresets[16].values[kStyle], 1.0);
}

} // namespace
} // namespace olventra::presets
