#include "controller/controller.h"

#include "params/decode.h"
#include "params/sdk_text.h"
#include "params/stream_bytes.h"

#include "pluginterfaces/vst/ivstmessage.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace olventra::vst3 {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using olventra::testing::appendDoubles;
using olventra::testing::appendTag;
using olventra::testing::appendUint32;
using olventra::testing::Bytes;
using olventra::testing::ByteStream;
using olventra::testing::componentStream;
using olventra::testing::LimitedStream;
using olventra::testing::slotStream;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

constexpr Settings sentinel{0.11, 0.22, 0.33, 0.44, 0.55, 0.66, 0.77, 0.88, 1.0, 1.0, 0.9, 1.0};
constexpr Settings slotA{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.0, 1.0, 0.25, 1.0};
constexpr Settings slotB{0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 1.0, 0.0, 0.0, 0.0};

// Owns one controller made through the factory entry, initialized like a host would.
class ControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FUnknown* unknown = Controller::create(nullptr);
        ASSERT_NE(unknown, nullptr);
        editController = static_cast<IEditController*>(unknown);
        controller = dynamic_cast<Controller*>(editController);
        ASSERT_NE(controller, nullptr);
        ASSERT_EQ(controller->initialize(nullptr), kResultOk);
    }

    void TearDown() override
    {
        if (controller) {
            controller->terminate();
            editController->release();
        }
    }

    Settings parameterValues()
    {
        Settings values{};
        for (int id = 0; id < parameterCount; ++id)
            values[id] = controller->getParamNormalized(id);
        return values;
    }

    void setParameters(const Settings& values)
    {
        for (int id = 0; id < parameterCount; ++id)
            ASSERT_EQ(controller->setParamNormalized(id, values[id]), kResultTrue);
    }

    std::u16string valueString(ParamID id, ParamValue normalized)
    {
        String128 text{};
        EXPECT_EQ(controller->getParamStringByValue(id, normalized, text), kResultTrue);
        return fromSdkText(text);
    }

    IEditController* editController = nullptr;
    Controller* controller = nullptr;
};

void expectSameBits(const Settings& actual, const Settings& expected)
{
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(actual[i]), std::bit_cast<std::uint64_t>(expected[i])) << "value " << i;
}

// --- Identity and interfaces ---------------------------------------------------------------------

TEST_F(ControllerTest, StartsWithoutEditorAndWithEmptySlots)
{
    EXPECT_FALSE(controller->editorOpen);
    EXPECT_FALSE(controller->slots[0].has_value());
    EXPECT_FALSE(controller->slots[1].has_value());
}

TEST_F(ControllerTest, IdentifiesAsControllerAboveTheSdkClasses)
{
    EXPECT_STREQ(controller->isA(), "Controller");
    EXPECT_TRUE(controller->isA("Controller"));
    EXPECT_FALSE(controller->isA("EditController"));
    for (const char* name : {"Controller", "EditController", "ComponentBase", "FObject"})
        EXPECT_TRUE(controller->isTypeOf(name)) << name;
    EXPECT_FALSE(controller->isTypeOf("EditController", false));
    EXPECT_FALSE(controller->isTypeOf("Processor"));
}

TEST_F(ControllerTest, AnswersItsInterfacesWithAReference)
{
    struct Answer {
        const char* name;
        const TUID& iid;
        FUnknown* expected;
    };
    const Answer answers[] = {
        {"IEditController", IEditController::iid, static_cast<IEditController*>(controller)},
        {"IEditController2", IEditController2::iid, static_cast<IEditController2*>(controller)},
        {"IPluginBase", IPluginBase::iid, static_cast<IPluginBase*>(static_cast<ComponentBase*>(controller))},
        {"IConnectionPoint", IConnectionPoint::iid, static_cast<IConnectionPoint*>(controller)},
        {"ITelemetryPoll", ITelemetryPoll::iid, static_cast<ITelemetryPoll*>(controller)},
    };
    for (const Answer& answer : answers) {
        void* obj = nullptr;
        ASSERT_EQ(controller->queryInterface(answer.iid, &obj), kResultOk) << answer.name;
        EXPECT_EQ(obj, answer.expected) << answer.name;
        // The answer holds a reference: one more release than addRef leaves the count as before.
        EXPECT_EQ(controller->addRef(), 3u) << answer.name;
        controller->release();
        static_cast<FUnknown*>(obj)->release();
    }

    void* obj = nullptr;
    EXPECT_EQ(controller->queryInterface(FUnknown::iid, &obj), kResultOk);
    ASSERT_NE(obj, nullptr);
    static_cast<FUnknown*>(obj)->release();

    obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(controller->queryInterface(IAttributeList::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

// Hosts outside the plug-in poll through the interface; it must answer as the editor's poll does.
TEST_F(ControllerTest, TelemetryPollInterfaceRefusesNullAndReportsNoPacketYet)
{
    FUnknownPtr<ITelemetryPoll> poll(static_cast<IEditController*>(controller));
    ASSERT_TRUE(poll);
    EXPECT_EQ(poll->pollTelemetry(true, nullptr), kInvalidArgument);
    visual::Packet packet{};
    EXPECT_EQ(poll->pollTelemetry(true, &packet), kResultFalse) << "no processor, no packet";
    EXPECT_EQ(packet.sequence, 0u);
    EXPECT_EQ(poll->pollTelemetry(false, &packet), kResultFalse);
}

TEST(ControllerFactory, CreateHandsOutTheEditControllerInterface)
{
    FUnknown* unknown = Controller::create(nullptr);
    ASSERT_NE(unknown, nullptr);
    IEditController* viaQuery = nullptr;
    ASSERT_EQ(unknown->queryInterface(IEditController::iid, reinterpret_cast<void**>(&viaQuery)), kResultOk);
    EXPECT_EQ(static_cast<FUnknown*>(viaQuery), unknown);
    viaQuery->release();
    EXPECT_EQ(unknown->release(), 0u) << "the factory's reference is the only one";
}

TEST(ControllerFactory, EachCallMakesAnIndependentController)
{
    FUnknown* first = Controller::create(nullptr);
    FUnknown* second = Controller::create(nullptr);
    EXPECT_NE(first, second);
    first->release();
    second->release();
}

// --- Parameters ---------------------------------------------------------------------------------

struct ParameterCase {
    const char16_t* title;
    const char16_t* units;
    int32 stepCount;
    double defaultNormalized;
    int32 flags;
};

TEST_F(ControllerTest, RegistersTheTwelveParameters)
{
    constexpr int32 automate = ParameterInfo::kCanAutomate;
    const ParameterCase expected[] = {
        {u"Threshold", u"dB", 0, 1.0, automate},    {u"Ratio", u":1", 0, 0.0, automate},
        {u"Knee", u"dB", 0, 0.0, automate},         {u"Attack", u"ms", 0, 0.01, automate},
        {u"Release", u"ms", 0, 0.01, automate},     {u"Mix", u"%", 0, 1.0, automate},
        {u"Makeup", u"dB", 0, 0.5, automate},       {u"Range", u"dB", 0, 0.75, automate},
        {u"External Key", u"", 1, 0.0, automate},   {u"Bypass", u"", 1, 0.0, automate | ParameterInfo::kIsBypass},
        {u"Key Low Cut", u"Hz", 40, 0.0, automate}, {u"Style", u"", 1, 0.0, automate},
    };
    ASSERT_EQ(controller->getParameterCount(), 12);
    for (int32 index = 0; index < 12; ++index) {
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(index, info), kResultTrue);
        const ParameterCase& e = expected[index];
        EXPECT_EQ(info.id, static_cast<ParamID>(index));
        EXPECT_EQ(std::u16string(fromSdkText(info.title)), e.title);
        EXPECT_EQ(std::u16string(fromSdkText(info.units)), e.units) << "parameter " << index;
        EXPECT_EQ(std::u16string(fromSdkText(info.shortTitle)), u"") << "parameter " << index;
        EXPECT_EQ(info.stepCount, e.stepCount) << "parameter " << index;
        EXPECT_NEAR(info.defaultNormalizedValue, e.defaultNormalized, 1e-12) << "parameter " << index;
        EXPECT_EQ(info.flags, e.flags) << "parameter " << index;
        EXPECT_EQ(info.unitId, kRootUnitId);
        EXPECT_NEAR(controller->getParamNormalized(index), defaultSettings[index], 1e-12) << "parameter " << index;
    }
    ParameterInfo info{};
    EXPECT_EQ(controller->getParameterInfo(12, info), kResultFalse);
    EXPECT_EQ(controller->getParameterInfo(-1, info), kResultFalse);
}

TEST_F(ControllerTest, OnlyBypassCarriesTheBypassFlag)
{
    for (int32 index = 0; index < controller->getParameterCount(); ++index) {
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(index, info), kResultTrue);
        EXPECT_EQ((info.flags & ParameterInfo::kIsBypass) != 0, index == kBypass) << "parameter " << index;
        EXPECT_EQ(info.flags & ParameterInfo::kIsList, 0) << "parameter " << index;
    }
}

TEST_F(ControllerTest, SecondInitializeDoesNotRegisterTwice)
{
    EXPECT_NE(controller->initialize(nullptr), kResultOk);
    EXPECT_EQ(controller->getParameterCount(), 12);
}

TEST_F(ControllerTest, PlainValuesFollowTheTable)
{
    struct PlainCase {
        ParamID id;
        double normalized;
        double plain;
    };
    const PlainCase cases[] = {
        {kThreshold, 0.0, -80.0},
        {kThreshold, 1.0, 0.0},
        {kRatio, 1.0, 40.0},
        {kKnee, 1.0, 36.0},
        {kAttack, 0.01, 10.0},
        {kRelease, 0.01, 100.0},
        {kMix, 0.5, 50.0},
        {kMakeup, 0.5, 0.0},
        {kRange, 0.75, 60.0},
        {kKeyLowCut, 0.4, 160.0},
        {kKeyLowCut, 1.7, 400.0},
        {kKeyLowCut, nan, 0.0},
        {kStyle, 1.0, 1.0},
        {kStyle, 0.0, 0.0},
        // Out-of-range requests are answered at the nearest end, NaN at the minimum.
        {kStyle, nan, 0.0},
        {kStyle, -0.5, 0.0},
        {kStyle, 3.0, 1.0},
        {kThreshold, 2.0, 0.0},
        {kRatio, nan, 1.0},
    };
    for (const PlainCase& c : cases) {
        EXPECT_NEAR(controller->normalizedParamToPlain(c.id, c.normalized), c.plain, 1e-9)
            << "parameter " << c.id << " at " << c.normalized;
    }
    EXPECT_EQ(controller->plainParamToNormalized(kKeyLowCut, 155.0), 0.4);
    EXPECT_EQ(controller->plainParamToNormalized(kKeyLowCut, 401.0), 1.0);
    EXPECT_EQ(controller->plainParamToNormalized(kKeyLowCut, -3.0), 0.0);
}

// Cases are named by their place in the table: the default name prints the case's bytes, text
// pointers included, which differ from run to run.
struct CaseNumber {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return std::to_string(info.index);
    }
};

struct StringCase {
    ParamID id;
    double normalized;
    const char16_t* text;
};

class ControllerValueString : public ControllerTest, public ::testing::WithParamInterface<StringCase>
{};

TEST_P(ControllerValueString, ShowsTheHostTheParameterText)
{
    const auto& c = GetParam();
    EXPECT_EQ(valueString(c.id, c.normalized), c.text) << "parameter " << c.id << " at " << c.normalized;
}

// The host shows the dials' value texts: one decimal, units, words for the steps.
INSTANTIATE_TEST_SUITE_P(
    Table, ControllerValueString,
    ::testing::Values(
        StringCase{kThreshold, 0.0, u"-80.0 dB"}, StringCase{kThreshold, 1.0, u"0.0 dB"},
        StringCase{kThreshold, 0.625, u"-30.0 dB"}, StringCase{kThreshold, 0.775, u"-18.0 dB"},
        StringCase{kRatio, 0.0, u"1.0:1"}, StringCase{kRatio, 3.0 / 39.0, u"4.0:1"}, StringCase{kRatio, 1.0, u"40.0:1"},
        StringCase{kKnee, 1.0, u"36.0 dB"}, StringCase{kAttack, 0.01, u"10.0 ms"},
        StringCase{kAttack, 0.0015, u"1.5 ms"}, StringCase{kRelease, 0.011, u"110.0 ms"},
        StringCase{kRelease, 1.0, u"10000.0 ms"}, StringCase{kMix, 0.5, u"50%"}, StringCase{kMix, 1.0, u"100%"},
        StringCase{kMakeup, 0.0, u"-36.0 dB"}, StringCase{kMakeup, 0.5, u"0.0 dB"},
        StringCase{kRange, 0.75, u"60.0 dB"}, StringCase{kExternalKey, 1.0, u"On"},
        StringCase{kExternalKey, 0.0, u"Off"},
        // At exactly 0.5 the processor switches on, and so does the text.
        StringCase{kExternalKey, 0.5, u"On"}, StringCase{kExternalKey, 0.49, u"Off"},
        StringCase{kExternalKey, 0.51, u"On"}, StringCase{kExternalKey, nan, u"Off"}, StringCase{kBypass, 1.0, u"On"},
        StringCase{kBypass, 0.0, u"Off"}, StringCase{kBypass, 0.5, u"On"}, StringCase{kBypass, 0.4999999, u"Off"},
        StringCase{kKeyLowCut, 0.0, u"Off"}, StringCase{kKeyLowCut, 0.225, u"90 Hz"},
        StringCase{kKeyLowCut, 0.4, u"160 Hz"}, StringCase{kKeyLowCut, 0.0125, u"10 Hz"},
        StringCase{kKeyLowCut, 0.01, u"Off"}, StringCase{kKeyLowCut, 1.0, u"400 Hz"}, StringCase{kStyle, 0.0, u"Clean"},
        StringCase{kStyle, 1.0, u"Level"}, StringCase{kStyle, 0.6, u"Level"},
        // Values a host should never send still give a text and never throw.
        StringCase{kStyle, -0.5, u"Clean"}, StringCase{kStyle, 2.0, u"Level"}, StringCase{kStyle, nan, u"Clean"},
        StringCase{kStyle, -inf, u"Clean"}, StringCase{kKeyLowCut, nan, u"Off"}, StringCase{kKeyLowCut, 7.0, u"400 Hz"},
        StringCase{kThreshold, inf, u"0.0 dB"}, StringCase{kMix, -1.0, u"0%"}),
    CaseNumber{});

// What the host shows for a switch must be what the processor does with the same value.
TEST_F(ControllerTest, SwitchTextAgreesWithTheDecodedSetting)
{
    for (const ParamID id : {ParamID{kExternalKey}, ParamID{kBypass}}) {
        for (const double value : {0.0, 0.25, 0.4999999999, 0.5, std::nextafter(0.5, 0.0), 0.5000000001, 0.75, 1.0}) {
            Settings settings = defaultSettings;
            settings[id] = value;
            const Controls controls = decode(settings);
            const bool on = id == kBypass ? controls.bypass : controls.externalKey;
            EXPECT_EQ(valueString(id, value), on ? u"On" : u"Off") << "parameter " << id << " at " << value;
        }
    }
}

TEST_F(ControllerTest, UnknownParameterHasNoText)
{
    String128 text{};
    EXPECT_EQ(controller->getParamStringByValue(12, 0.5, text), kResultFalse);
    ParamValue value = 0.0;
    std::u16string typed = u"1";
    EXPECT_EQ(controller->getParamValueByString(12, sdkText(typed.data()), value), kResultFalse);
}

struct TypedCase {
    ParamID id;
    const char16_t* text;
    bool accepted;
    double normalized;
};

class ControllerTypedValue : public ControllerTest, public ::testing::WithParamInterface<TypedCase>
{};

TEST_P(ControllerTypedValue, ReadsHostText)
{
    const auto& c = GetParam();
    std::u16string text = c.text;
    ParamValue value = -7.0;
    const tresult result = controller->getParamValueByString(c.id, sdkText(text.data()), value);
    EXPECT_EQ(result == kResultTrue, c.accepted);
    if (c.accepted)
        EXPECT_NEAR(value, c.normalized, 1e-12);
    else
        EXPECT_EQ(value, -7.0) << "a refused text leaves the value alone";
}

// Typed text: the host's own texts come back, units optional, "." or "," as the separator, words
// in any case; numbers outside the range land at its ends. Anything else is refused and the value
// is left alone.
INSTANTIATE_TEST_SUITE_P(
    Table, ControllerTypedValue,
    ::testing::Values(TypedCase{kThreshold, u"-30.0 dB", true, 0.625}, TypedCase{kThreshold, u"-30", true, 0.625},
                      TypedCase{kThreshold, u"-30dB", true, 0.625}, TypedCase{kThreshold, u"-30 db", true, 0.625},
                      TypedCase{kThreshold, u"  -30.0 dB ", true, 0.625},
                      TypedCase{kThreshold, u"-2,5 dB", true, 77.5 / 80.0},
                      TypedCase{kThreshold, u"-2,5", true, 77.5 / 80.0}, TypedCase{kThreshold, u"-40", true, 0.5},
                      TypedCase{kThreshold, u"-100", true, 0.0}, TypedCase{kThreshold, u"12", true, 1.0},
                      TypedCase{kRatio, u"4.0:1", true, 3.0 / 39.0}, TypedCase{kRatio, u"4:1", true, 3.0 / 39.0},
                      TypedCase{kRatio, u"4", true, 3.0 / 39.0}, TypedCase{kRatio, u"4,0 :1", true, 3.0 / 39.0},
                      TypedCase{kAttack, u"10.0 ms", true, 0.01}, TypedCase{kAttack, u"10", true, 0.01},
                      TypedCase{kRelease, u"110 ms", true, 0.011}, TypedCase{kMix, u"100%", true, 1.0},
                      TypedCase{kMix, u"25 %", true, 0.25}, TypedCase{kMix, u"25", true, 0.25},
                      TypedCase{kMakeup, u"+6 dB", true, 42.0 / 72.0}, TypedCase{kRange, u"60.0 dB", true, 0.75},
                      TypedCase{kKeyLowCut, u"90 Hz", true, 0.225}, TypedCase{kKeyLowCut, u"155", true, 0.4},
                      TypedCase{kKeyLowCut, u"401", true, 1.0}, TypedCase{kKeyLowCut, u"-3", true, 0.0},
                      TypedCase{kKeyLowCut, u"Off", true, 0.0}, TypedCase{kKeyLowCut, u"OFF", true, 0.0},
                      TypedCase{kStyle, u"Level", true, 1.0}, TypedCase{kStyle, u"Clean", true, 0.0},
                      TypedCase{kStyle, u"level", true, 1.0}, TypedCase{kStyle, u"CLEAN", true, 0.0},
                      TypedCase{kExternalKey, u"On", true, 1.0}, TypedCase{kExternalKey, u"off", true, 0.0},
                      TypedCase{kExternalKey, u"EXT", true, 1.0}, TypedCase{kExternalKey, u"INT", true, 0.0},
                      TypedCase{kBypass, u"On", true, 1.0}, TypedCase{kBypass, u"Off", true, 0.0},
                      // Refused.
                      TypedCase{kStyle, u"Loud", false, 0.0}, TypedCase{kStyle, u"On", false, 0.0},
                      TypedCase{kBypass, u"Level", false, 0.0}, TypedCase{kBypass, u"EXT", false, 0.0},
                      TypedCase{kThreshold, u"abc", false, 0.0}, TypedCase{kThreshold, u"", false, 0.0},
                      TypedCase{kThreshold, u"dB", false, 0.0}, TypedCase{kThreshold, u"-30 ms", false, 0.0},
                      TypedCase{kThreshold, u"-30 dB dB", false, 0.0}, TypedCase{kThreshold, u"- 30", false, 0.0},
                      TypedCase{kThreshold, u"-2,5,0", false, 0.0}, TypedCase{kThreshold, u"-2.5,0", false, 0.0},
                      TypedCase{kThreshold, u"1e3", false, 0.0}, TypedCase{kThreshold, u"nan", false, 0.0},
                      TypedCase{kRatio, u"-nan", false, 0.0}, TypedCase{kThreshold, u"inf", false, 0.0},
                      TypedCase{kMix, u"50%%", false, 0.0}, TypedCase{kMix, u"\uFF15\uFF10", false, 0.0},
                      TypedCase{kKeyLowCut, u"90 kHz", false, 0.0},
                      // Not valid UTF-16.
                      TypedCase{kThreshold,
                                u"\xD800"
                                u"1",
                                false, 0.0},
                      TypedCase{kKeyLowCut, u"1\xDC00", false, 0.0}),
    CaseNumber{});

// Every text the host shows reads back to a value that shows the same text.
TEST_F(ControllerTest, HostTextsReadBackToTheSameText)
{
    for (ParamID id = 0; id < parameterCount; ++id) {
        for (const double normalized : {0.0, 0.0125, 0.1, 0.225, 1.0 / 3.0, 0.5, 0.625, 0.775, 0.99, 1.0}) {
            std::u16string text = valueString(id, normalized);
            ParamValue value = -1.0;
            ASSERT_EQ(controller->getParamValueByString(id, sdkText(text.data()), value), kResultTrue)
                << "parameter " << id << " text " << std::string(text.begin(), text.end());
            EXPECT_EQ(valueString(id, value), text) << "parameter " << id << " at " << normalized;
        }
    }
}

// A text with no end within the 128 units of a host string is refused.
TEST_F(ControllerTest, UnendedTextIsRefused)
{
    std::u16string text(200, u'1');
    ParamValue value = 0.25;
    EXPECT_EQ(controller->getParamValueByString(kRelease, sdkText(text.data()), value), kResultFalse);
    EXPECT_EQ(value, 0.25);
}

TEST_F(ControllerTest, TypedKeyLowCutShowsTheSnappedFrequency)
{
    std::u16string typed = u"155";
    ParamValue value = 0.0;
    ASSERT_EQ(controller->getParamValueByString(kKeyLowCut, sdkText(typed.data()), value), kResultTrue);
    EXPECT_EQ(value, 0.4);
    EXPECT_EQ(valueString(kKeyLowCut, value), u"160 Hz");
}

TEST_F(ControllerTest, NullTextIsRefused)
{
    ParamValue value = 0.25;
    EXPECT_EQ(controller->getParamValueByString(kThreshold, nullptr, value), kInvalidArgument);
    EXPECT_EQ(value, 0.25);
    EXPECT_EQ(controller->getParamStringByValue(kThreshold, 0.5, nullptr), kInvalidArgument);
}

TEST_F(ControllerTest, SetParamNormalizedClampsAndRefusesNaN)
{
    EXPECT_EQ(controller->setParamNormalized(kMix, 1.5), kResultTrue);
    EXPECT_EQ(controller->getParamNormalized(kMix), 1.0);
    EXPECT_EQ(controller->setParamNormalized(kMix, -0.5), kResultTrue);
    EXPECT_EQ(controller->getParamNormalized(kMix), 0.0);
    EXPECT_EQ(controller->setParamNormalized(kMix, 0.3), kResultTrue);
    EXPECT_NE(controller->setParamNormalized(kMix, nan), kResultTrue);
    EXPECT_EQ(controller->getParamNormalized(kMix), 0.3);
    EXPECT_EQ(controller->setParamNormalized(99, 0.5), kResultFalse);
}

// --- Processor state mirror ---------------------------------------------------------------------

TEST_F(ControllerTest, ComponentStateSetsAllTwelveParameters)
{
    ByteStream stream(componentStream("OLV3", slotA, 12));
    ASSERT_EQ(controller->setComponentState(&stream), kResultOk);
    expectSameBits(parameterValues(), slotA);
}

TEST_F(ControllerTest, VersionOneStateTurnsKeyLowCutOffAndStyleClean)
{
    setParameters(sentinel);
    ByteStream stream(componentStream("OLV1", slotB, 10));
    ASSERT_EQ(controller->setComponentState(&stream), kResultOk);
    Settings expected = slotB;
    expected[kKeyLowCut] = 0.0;
    expected[kStyle] = 0.0;
    expectSameBits(parameterValues(), expected);
}

TEST_F(ControllerTest, VersionTwoStateTurnsStyleClean)
{
    setParameters(sentinel);
    ByteStream stream(componentStream("OLV2", slotA, 11));
    ASSERT_EQ(controller->setComponentState(&stream), kResultOk);
    Settings expected = slotA;
    expected[kStyle] = 0.0;
    expectSameBits(parameterValues(), expected);
}

TEST_F(ControllerTest, UnreadableComponentStateChangesNoParameter)
{
    Settings late = slotA;
    late[kStyle] = nan; // the last value: a reader that applies as it goes would already have changed 11
    Bytes wrongMagic = componentStream("OLV3", slotA, 12);
    wrongMagic[3] = '4';
    const Bytes cases[] = {
        {},         componentStream("OLV3", slotA, 11), componentStream("OLV3", late, 12),
        wrongMagic, componentStream("OAB1", slotA, 12),
    };
    setParameters(sentinel);
    for (const Bytes& bytes : cases) {
        ByteStream stream(bytes);
        EXPECT_EQ(controller->setComponentState(&stream), kResultFalse);
        expectSameBits(parameterValues(), sentinel);
    }
    EXPECT_EQ(controller->setComponentState(nullptr), kResultFalse);
    expectSameBits(parameterValues(), sentinel);
}

// --- Controller state: A/B slots ----------------------------------------------------------------

TEST_F(ControllerTest, NullStreamsAreInvalidArguments)
{
    controller->slots = {slotA, slotB};
    EXPECT_EQ(controller->getState(nullptr), kInvalidArgument);
    EXPECT_EQ(controller->setState(nullptr), kInvalidArgument);
    ASSERT_TRUE(controller->slots[0] && controller->slots[1]);
}

TEST_F(ControllerTest, EmptySlotsSaveAsEightBytesAndRestoreEmpty)
{
    ByteStream saved;
    ASSERT_EQ(controller->getState(&saved), kResultOk);
    EXPECT_EQ(saved.bytes(), (Bytes{'O', 'A', 'B', '1', 0, 0, 0, 0}));

    controller->slots = {slotA, slotB};
    ByteStream restore(saved.bytes());
    ASSERT_EQ(controller->setState(&restore), kResultOk);
    EXPECT_FALSE(controller->slots[0].has_value());
    EXPECT_FALSE(controller->slots[1].has_value());
}

TEST_F(ControllerTest, OnlySlotBRestoresWithAEmpty)
{
    controller->slots = {slotA, std::nullopt};
    ByteStream stream(slotStream(2, {slotB}));
    ASSERT_EQ(controller->setState(&stream), kResultOk);
    EXPECT_FALSE(controller->slots[0].has_value());
    ASSERT_TRUE(controller->slots[1].has_value());
    expectSameBits(*controller->slots[1], slotB);
}

TEST_F(ControllerTest, SlotsSurviveASaveAndRestoreInAnotherController)
{
    const Settings odd{-0.0, 5e-324, std::nextafter(1.0, 0.0), 1.0 / 3.0, 0.0, 1.0, 0.5, 0.1, 0.0, 1.0, 0.4, 1.0};
    controller->slots = {odd, slotB};
    ByteStream saved;
    ASSERT_EQ(controller->getState(&saved), kResultOk);
    EXPECT_EQ(saved.bytes().size(), 200u);

    Controller other;
    ByteStream restore(saved.bytes());
    ASSERT_EQ(other.setState(&restore), kResultOk);
    ASSERT_TRUE(other.slots[0] && other.slots[1]);
    expectSameBits(*other.slots[0], odd);
    expectSameBits(*other.slots[1], slotB);
}

std::vector<Bytes> refusedSlotStreams()
{
    std::vector<Bytes> cases;
    for (double bad : {1.0000000001, -0.0000001, inf, -inf, nan}) {
        for (std::size_t position : {0u, 5u, 11u}) {
            Settings values = slotA;
            values[position] = bad;
            cases.push_back(slotStream(3, {slotA, values}));
            cases.push_back(slotStream(1, {values}));
        }
    }
    cases.push_back(slotStream(4, {slotA, slotB}));
    cases.push_back(slotStream(0xFFFFFFFF, {slotA, slotB}));
    Bytes wrongMagic = slotStream(0, {});
    wrongMagic[3] = '2';
    cases.push_back(wrongMagic);
    Bytes shortStream = slotStream(3, {slotA, slotB});
    shortStream.pop_back();
    cases.push_back(shortStream);
    cases.push_back(Bytes{'O', 'A', 'B', '1'});
    cases.push_back(Bytes{});
    return cases;
}

TEST_F(ControllerTest, RefusedSlotStreamsKeepThePreviousSlots)
{
    for (const Bytes& bytes : refusedSlotStreams()) {
        controller->slots = {slotA, std::nullopt};
        ByteStream stream(bytes);
        EXPECT_EQ(controller->setState(&stream), kResultFalse);
        ASSERT_TRUE(controller->slots[0].has_value());
        expectSameBits(*controller->slots[0], slotA);
        EXPECT_FALSE(controller->slots[1].has_value());
    }
}

TEST_F(ControllerTest, FailingWriteIsReported)
{
    controller->slots = {slotA, slotB};
    for (std::size_t capacity : {0u, 4u, 8u, 103u, 199u}) {
        LimitedStream stream(capacity);
        EXPECT_EQ(controller->getState(&stream), kResultFalse) << "capacity " << capacity;
    }
    LimitedStream enough(200);
    EXPECT_EQ(controller->getState(&enough), kResultOk);
}

// --- Editor views -------------------------------------------------------------------------------

TEST_F(ControllerTest, OffersNoViewForOtherNames)
{
    for (const char* name : {"Editor", "EDITOR", "editor ", "", "generic", "editor\n"})
        EXPECT_EQ(controller->createView(name), nullptr) << name;
    EXPECT_EQ(controller->createView(nullptr), nullptr);
    EXPECT_FALSE(controller->editorOpen);
}

TEST_F(ControllerTest, NoSecondEditorWhileOneIsOpen)
{
    controller->editorOpen = true;
    EXPECT_EQ(controller->createView("editor"), nullptr);
    EXPECT_TRUE(controller->editorOpen) << "a refused view must not close the open one";
}

TEST_F(ControllerTest, ClosedAllowsANewEditor)
{
    controller->editorOpen = true;
    Controller::closed(controller);
    EXPECT_FALSE(controller->editorOpen);
}

// A close from a view of no controller, or of another kind of controller, leaves ours open.
TEST_F(ControllerTest, ClosedIgnoresOtherControllersAndNull)
{
    controller->editorOpen = true;
    Controller::closed(nullptr);
    EditController plain;
    Controller::closed(&plain);
    EXPECT_TRUE(controller->editorOpen);
    EXPECT_EQ(controller->createView("editor"), nullptr) << "the open editor must still block a second one";
}

} // namespace
} // namespace olventra::vst3
