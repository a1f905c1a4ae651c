#include "params/decode.h"
#include "params/parameter_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace olventra::vst3 {
namespace {

TEST(Decode, DefaultSettingsDecodeToUnityCompression)
{
    const Controls c = decode(defaultSettings);
    EXPECT_EQ(c.threshold, 0.0f);
    EXPECT_EQ(c.ratio, 1.0f);
    EXPECT_EQ(c.knee, 0.0f);
    EXPECT_DOUBLE_EQ(c.attack, 10.0);
    EXPECT_DOUBLE_EQ(c.release, 100.0);
    EXPECT_EQ(c.mix, 1.0);
    EXPECT_EQ(c.makeup, 0.0);
    EXPECT_EQ(c.range, 60.0);
    EXPECT_FALSE(c.externalKey);
    EXPECT_FALSE(c.bypass);
    EXPECT_EQ(c.keyLowCut, 0.0);
    EXPECT_FALSE(c.levelStyle);
}

TEST(Decode, DefaultSettingsMatchTableDefaults)
{
    // Every default normalized value maps back to the table's plain default.
    for (int i = 0; i < parameterCount; ++i) {
        const auto& p = params[i];
        const double plain = p.minimum + (p.maximum - p.minimum) * defaultSettings[i];
        EXPECT_NEAR(plain, p.defaultPlain, 1e-9) << "parameter " << i;
    }
}

struct KeyLowCutCase {
    double normalized;
    double hz;
};

class DecodeKeyLowCut : public ::testing::TestWithParam<KeyLowCutCase>
{};

TEST_P(DecodeKeyLowCut, SnapsToTenHertzHalvesAwayFromZero)
{
    Settings s = defaultSettings;
    s[kKeyLowCut] = GetParam().normalized;
    EXPECT_EQ(decode(s).keyLowCut, GetParam().hz);
}

INSTANTIATE_TEST_SUITE_P(Table, DecodeKeyLowCut,
                         ::testing::Values(KeyLowCutCase{0.0125, 10.0}, KeyLowCutCase{0.01, 0.0},
                                           KeyLowCutCase{1.0, 400.0}, KeyLowCutCase{0.4, 160.0},
                                           KeyLowCutCase{0.0, 0.0}, KeyLowCutCase{0.0375, 20.0}));

TEST(Decode, SwitchesTurnOnAtExactlyHalf)
{
    Settings s = defaultSettings;
    s[kExternalKey] = s[kBypass] = s[kStyle] = 0.5;
    Controls c = decode(s);
    EXPECT_TRUE(c.externalKey);
    EXPECT_TRUE(c.bypass);
    EXPECT_TRUE(c.levelStyle);
    s[kExternalKey] = s[kBypass] = s[kStyle] = std::nextafter(0.5, 0.0);
    c = decode(s);
    EXPECT_FALSE(c.externalKey);
    EXPECT_FALSE(c.bypass);
    EXPECT_FALSE(c.levelStyle);
}

TEST(Decode, RangeEndsAndMidpoints)
{
    Settings s = defaultSettings;
    s[kThreshold] = 0.0;
    s[kRatio] = 1.0;
    s[kMakeup] = 0.5;
    s[kRange] = 0.75;
    s[kKnee] = 1.0;
    s[kMix] = 0.25;
    const Controls c = decode(s);
    EXPECT_EQ(c.threshold, -80.0f);
    EXPECT_EQ(c.ratio, 40.0f);
    EXPECT_EQ(c.makeup, 0.0);
    EXPECT_EQ(c.range, 60.0);
    EXPECT_EQ(c.knee, 36.0f);
    EXPECT_EQ(c.mix, 0.25);
}

} // namespace
} // namespace olventra::vst3
