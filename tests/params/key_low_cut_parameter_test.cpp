#include "params/key_low_cut_parameter.h"
#include "params/sdk_text.h"

#include "pluginterfaces/base/ustring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace olventra::vst3 {
namespace {

using Steinberg::Vst::ParamValue;
using Steinberg::Vst::String128;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct Conversion {
    double input;
    double expected;
};

class KeyLowCutToPlain : public ::testing::TestWithParam<Conversion>
{};

TEST_P(KeyLowCutToPlain, SnapsToTenHertzAndTamesBadInput)
{
    const KeyLowCutParameter parameter;
    EXPECT_EQ(parameter.toPlain(GetParam().input), GetParam().expected) << "normalized " << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(Table, KeyLowCutToPlain,
                         ::testing::Values(Conversion{nan, 0.0}, Conversion{-0.2, 0.0}, Conversion{1.7, 400.0},
                                           Conversion{inf, 0.0}, Conversion{-inf, 0.0}, Conversion{-0.0, 0.0},
                                           Conversion{0.0, 0.0}, Conversion{0.01, 0.0}, // 0.4 steps rounds down: off
                                           Conversion{0.0125, 10.0},                    // half a step rounds up
                                           Conversion{0.4, 160.0}, Conversion{0.99, 400.0}, Conversion{1.0, 400.0},
                                           Conversion{std::nextafter(1.0, 2.0), 400.0}));

class KeyLowCutToNormalized : public ::testing::TestWithParam<Conversion>
{};

TEST_P(KeyLowCutToNormalized, SnapsToWholeStepsAndTamesBadInput)
{
    const KeyLowCutParameter parameter;
    EXPECT_EQ(parameter.toNormalized(GetParam().input), GetParam().expected) << "plain " << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(Table, KeyLowCutToNormalized,
                         ::testing::Values(Conversion{155.0, 0.4}, Conversion{401.0, 1.0}, Conversion{-3.0, 0.0},
                                           Conversion{nan, 0.0}, Conversion{inf, 0.0}, Conversion{-inf, 0.0},
                                           Conversion{0.0, 0.0}, Conversion{4.9, 0.0},
                                           Conversion{5.0, 1.0 / 40.0}, // halves away from zero
                                           Conversion{160.0, 0.4}, Conversion{395.0, 1.0}, Conversion{400.0, 1.0},
                                           Conversion{1e300, 1.0}));

TEST(KeyLowCutParameter, EveryStepMapsBothWays)
{
    const KeyLowCutParameter parameter;
    for (int step = 0; step <= 40; ++step) {
        EXPECT_EQ(parameter.toPlain(step / 40.0), 10.0 * step) << "step " << step;
        EXPECT_EQ(parameter.toNormalized(10.0 * step), step / 40.0) << "step " << step;
    }
}

TEST(KeyLowCutParameter, PlainValueIsAlwaysAMultipleOfTenHertz)
{
    const KeyLowCutParameter parameter;
    for (int i = -100; i <= 1100; ++i) {
        const double plain = parameter.toPlain(i / 1000.0);
        EXPECT_EQ(std::fmod(plain, 10.0), 0.0) << "normalized " << i / 1000.0;
        EXPECT_GE(plain, 0.0);
        EXPECT_LE(plain, 400.0);
    }
}

TEST(KeyLowCutParameter, DescribesItselfToTheHost)
{
    const KeyLowCutParameter parameter(10);
    const auto& info = parameter.getInfo();
    EXPECT_EQ(std::u16string(fromSdkText(info.title)), u"Key Low Cut");
    EXPECT_EQ(std::u16string(fromSdkText(info.units)), u"Hz");
    EXPECT_EQ(std::u16string(fromSdkText(info.shortTitle)), u"");
    EXPECT_EQ(info.id, 10u);
    EXPECT_EQ(info.stepCount, 40);
    EXPECT_EQ(info.defaultNormalizedValue, 0.0);
    EXPECT_EQ(info.flags, Steinberg::Vst::ParameterInfo::kCanAutomate);
    EXPECT_EQ(info.unitId, Steinberg::Vst::kRootUnitId);
    EXPECT_EQ(parameter.getNormalized(), 0.0);
    EXPECT_EQ(parameter.getMin(), 0.0);
    EXPECT_EQ(parameter.getMax(), 400.0);
}

std::u16string display(const KeyLowCutParameter& parameter, ParamValue normalized)
{
    String128 text{};
    parameter.toString(normalized, text);
    return fromSdkText(text);
}

TEST(KeyLowCutParameter, ShowsWholeHertz)
{
    const KeyLowCutParameter parameter;
    for (int step = 0; step <= 40; ++step) {
        const std::string expected = std::to_string(10 * step);
        EXPECT_EQ(display(parameter, step / 40.0), std::u16string(expected.begin(), expected.end()));
    }
    EXPECT_EQ(display(parameter, 0.0125), u"10");
    EXPECT_EQ(display(parameter, nan), u"0");
    EXPECT_EQ(display(parameter, 1.7), u"400");
}

struct Typed {
    const char16_t* text;
    double normalized;
    const char16_t* shown;
};

class KeyLowCutTyped : public ::testing::TestWithParam<Typed>
{};

TEST_P(KeyLowCutTyped, ReadsWholeHertzAndSnaps)
{
    const KeyLowCutParameter parameter;
    ParamValue normalized = -1.0;
    ASSERT_TRUE(parameter.fromString(sdkText(GetParam().text), normalized));
    EXPECT_EQ(normalized, GetParam().normalized);
    EXPECT_EQ(display(parameter, normalized), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyLowCutTyped,
                         ::testing::Values(Typed{u"155", 0.4, u"160"}, Typed{u"154", 0.375, u"150"},
                                           Typed{u"0", 0.0, u"0"}, Typed{u"400", 1.0, u"400"},
                                           Typed{u"401", 1.0, u"400"}, Typed{u"-3", 0.0, u"0"},
                                           Typed{u"5", 0.025, u"10"}, Typed{u"160 Hz", 0.4, u"160"}));

TEST(KeyLowCutParameter, RefusesTextWithoutANumber)
{
    const KeyLowCutParameter parameter;
    for (const char16_t* text : {u"", u"Hz", u"off", u"nan"}) {
        ParamValue normalized = 0.5;
        EXPECT_FALSE(parameter.fromString(sdkText(text), normalized));
    }
}

} // namespace
} // namespace olventra::vst3
