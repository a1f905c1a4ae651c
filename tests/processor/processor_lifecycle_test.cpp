#include "processor_harness.h"

#include "params/class_ids.h"
#include "params/decode.h"

#include "pluginterfaces/vst/ivstcomponent.h"

#include <gtest/gtest.h>

#include <limits>

namespace olventra::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// ---- Creation and buses ---------------------------------------------------------------------

std::u16string busName(IComponent& component, BusDirection direction, int32 index)
{
    BusInfo info{};
    EXPECT_EQ(component.getBusInfo(kAudio, direction, index, info), kResultOk);
    return std::u16string(reinterpret_cast<const char16_t*>(info.name));
}

TEST(ProcessorCreation, FactoryFunctionGivesAnAudioProcessorWithThreeBuses)
{
    FUnknown* unknown = vst3::Processor::create(nullptr);
    ASSERT_NE(unknown, nullptr);
    IPtr<IComponent> component = FUnknownPtr<IComponent>(unknown);
    IPtr<IAudioProcessor> audio = FUnknownPtr<IAudioProcessor>(unknown);
    IPtr<IProcessContextRequirements> requirements = FUnknownPtr<IProcessContextRequirements>(unknown);
    unknown->release();
    ASSERT_TRUE(component && audio && requirements);

    TUID controller{};
    EXPECT_EQ(component->getControllerClassId(controller), kResultOk);
    EXPECT_TRUE(FUID::fromTUID(controller) == vst3::controlId);

    ASSERT_EQ(component->initialize(nullptr), kResultOk);
    ASSERT_EQ(component->getBusCount(kAudio, kInput), 2);
    ASSERT_EQ(component->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(component->getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(component->getBusCount(kEvent, kOutput), 0);
    EXPECT_EQ(busName(*component, kInput, 0), u"Main In");
    EXPECT_EQ(busName(*component, kInput, 1), u"External Key");
    EXPECT_EQ(busName(*component, kOutput, 0), u"Main Out");

    struct Expected {
        BusDirection direction;
        int32 index;
        BusType type;
        bool defaultActive;
    };
    for (const Expected& e :
         {Expected{kInput, 0, kMain, true}, Expected{kInput, 1, kAux, false}, Expected{kOutput, 0, kMain, true}}) {
        BusInfo info{};
        ASSERT_EQ(component->getBusInfo(kAudio, e.direction, e.index, info), kResultOk);
        EXPECT_EQ(info.busType, e.type) << e.direction << e.index;
        EXPECT_EQ((info.flags & BusInfo::kDefaultActive) != 0, e.defaultActive) << e.direction << e.index;
        EXPECT_EQ(info.channelCount, 2);
        SpeakerArrangement arrangement = 0;
        EXPECT_EQ(audio->getBusArrangement(e.direction, e.index, arrangement), kResultTrue);
        EXPECT_EQ(arrangement, SpeakerArr::kStereo);
    }
    EXPECT_EQ(audio->getLatencySamples(), 0u);
    EXPECT_EQ(audio->getTailSamples(), 0u);
    EXPECT_EQ(requirements->getProcessContextRequirements(), 0u);
    EXPECT_EQ(component->terminate(), kResultOk);
}

TEST(ProcessorCreation, SecondInitializeAddsNoBuses)
{
    ProcessorHarness h;
    ASSERT_EQ(h->initialize(nullptr), kResultOk);
    h->initialize(nullptr);
    EXPECT_EQ(h->getBusCount(kAudio, kInput), 2);
    EXPECT_EQ(h->getBusCount(kAudio, kOutput), 1);
}

// ---- Bus arrangements -----------------------------------------------------------------------

constexpr SpeakerArrangement mono = SpeakerArr::kMono;
constexpr SpeakerArrangement stereo = SpeakerArr::kStereo;
constexpr SpeakerArrangement surround = SpeakerArr::k51;

struct ArrangementCase {
    const char* name;
    std::vector<SpeakerArrangement> inputs;
    std::vector<SpeakerArrangement> outputs;
    tresult expected;
    SpeakerArrangement main; // arrangements afterwards
    SpeakerArrangement key;
};

TEST(ProcessorBuses, ArrangementRules)
{
    const std::vector<ArrangementCase> cases{
        {"stereo, stereo key", {stereo, stereo}, {stereo}, kResultTrue, stereo, stereo},
        {"mono, mono key", {mono, mono}, {mono}, kResultTrue, mono, mono},
        {"stereo, mono key", {stereo, mono}, {stereo}, kResultTrue, stereo, mono},
        {"mono, stereo key", {mono, stereo}, {mono}, kResultTrue, mono, stereo},
        {"mono without key keeps the key stereo", {mono}, {mono}, kResultTrue, mono, stereo},
        {"stereo without key", {stereo}, {stereo}, kResultTrue, stereo, stereo},
        {"mono in, stereo out", {mono}, {stereo}, kResultFalse, stereo, stereo},
        {"stereo in, mono out", {stereo, stereo}, {mono}, kResultFalse, stereo, stereo},
        {"surround main", {surround, stereo}, {surround}, kResultFalse, stereo, stereo},
        {"surround key", {stereo, surround}, {stereo}, kResultFalse, stereo, stereo},
        {"empty key", {stereo, SpeakerArr::kEmpty}, {stereo}, kResultFalse, stereo, stereo},
        {"three inputs", {stereo, stereo, stereo}, {stereo}, kResultFalse, stereo, stereo},
        {"two outputs", {stereo, stereo}, {stereo, stereo}, kResultFalse, stereo, stereo},
        {"no inputs", {}, {stereo}, kResultFalse, stereo, stereo},
        {"no outputs", {stereo, stereo}, {}, kResultFalse, stereo, stereo},
    };
    for (const ArrangementCase& c : cases) {
        ProcessorHarness h;
        ASSERT_EQ(h->initialize(nullptr), kResultOk);
        auto inputs = c.inputs;
        auto outputs = c.outputs;
        EXPECT_EQ(h->setBusArrangements(inputs.data(), static_cast<int32>(inputs.size()), outputs.data(),
                                        static_cast<int32>(outputs.size())),
                  c.expected)
            << c.name;
        SpeakerArrangement main = 0, key = 0, out = 0;
        h->getBusArrangement(kInput, 0, main);
        h->getBusArrangement(kInput, 1, key);
        h->getBusArrangement(kOutput, 0, out);
        EXPECT_EQ(main, c.main) << c.name;
        EXPECT_EQ(key, c.key) << c.name;
        EXPECT_EQ(out, c.main) << c.name;
    }
}

TEST(ProcessorBuses, NullArraysAreRefused)
{
    ProcessorHarness h;
    ASSERT_EQ(h->initialize(nullptr), kResultOk);
    SpeakerArrangement arrangement[2] = {stereo, stereo};
    EXPECT_EQ(h->setBusArrangements(nullptr, 2, arrangement, 1), kResultFalse);
    EXPECT_EQ(h->setBusArrangements(arrangement, 2, nullptr, 1), kResultFalse);
}

TEST(ProcessorBuses, OmittedKeyKeepsItsLastArrangement)
{
    ProcessorHarness h;
    ASSERT_EQ(h->initialize(nullptr), kResultOk);
    SpeakerArrangement ins[2] = {stereo, mono};
    SpeakerArrangement outs[1] = {stereo};
    ASSERT_EQ(h->setBusArrangements(ins, 2, outs, 1), kResultTrue);
    SpeakerArrangement monoIn[1] = {mono};
    SpeakerArrangement monoOut[1] = {mono};
    ASSERT_EQ(h->setBusArrangements(monoIn, 1, monoOut, 1), kResultTrue);
    SpeakerArrangement key = 0;
    h->getBusArrangement(kInput, 1, key);
    EXPECT_EQ(key, mono);
}

TEST(ProcessorBuses, RefusedBeforeInitialize)
{
    ProcessorHarness h;
    SpeakerArrangement ins[2] = {stereo, stereo};
    SpeakerArrangement outs[1] = {stereo};
    EXPECT_EQ(h->setBusArrangements(ins, 2, outs, 1), kResultFalse);
}

TEST(ProcessorBuses, ActivatingTheKeyBus)
{
    ProcessorHarness h;
    ASSERT_TRUE(h.start());
    EXPECT_EQ(h->activateBus(kAudio, kInput, 2, true), kInvalidArgument);
    EXPECT_EQ(h->activateBus(kAudio, kInput, -1, true), kInvalidArgument);
    EXPECT_EQ(h->activateBus(kEvent, kInput, 0, true), kInvalidArgument);

    // External Key on: without the key the output is the input; with it, the key drives the detector.
    Settings s = instantCompressor(0.5, 1.0);
    s[kExternalKey] = 1.0;
    ASSERT_EQ(h.setState(s), kResultOk);
    const Signal loud = constantSignal(64, 0.5, 0.5);
    const Signal hot = constantSignal(64, 1.0, 1.0);

    auto renderWithKey = [&] { return h.render<float>(loud, 64, {}, 2, &hot); };
    auto inactive = renderWithKey();
    ASSERT_TRUE(inactive);
    EXPECT_EQ(inactive->left.back(), static_cast<double>(0.5f)) << "inactive key bus must be ignored";

    ASSERT_EQ(h->activateBus(kAudio, kInput, 1, true), kResultTrue);
    auto active = renderWithKey();
    ASSERT_TRUE(active);
    EXPECT_LT(active->left.back(), 0.1) << "a 0 dB key above -40 dB at 40:1 compresses hard";

    ASSERT_EQ(h->activateBus(kAudio, kInput, 1, false), kResultTrue);
    auto again = renderWithKey();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->left.back(), static_cast<double>(0.5f));
}

// ---- Processing set-up ----------------------------------------------------------------------

TEST(ProcessorSetup, SampleSizes)
{
    ProcessorHarness h;
    EXPECT_EQ(h->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(h->canProcessSampleSize(kSample64), kResultTrue);
    EXPECT_EQ(h->canProcessSampleSize(2), kResultFalse);
    EXPECT_EQ(h->canProcessSampleSize(-1), kResultFalse);
}

TEST(ProcessorSetup, RatesSizesAndRampLengths)
{
    struct Case {
        double rate;
        int32 size;
        tresult expected;
        std::uint32_t ramp; // after the call
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases{
        {8000.0, kSample32, kResultOk, 16},    {44100.0, kSample32, kResultOk, 89},
        {48000.0, kSample64, kResultOk, 96},   {96000.0, kSample32, kResultOk, 192},
        {22050.0, kSample64, kResultOk, 45},   {384000.0, kSample32, kResultOk, 768},
        {7999.0, kSample32, kResultFalse, 96}, {384000.5, kSample32, kResultFalse, 96},
        {0.0, kSample32, kResultFalse, 96},    {-48000.0, kSample32, kResultFalse, 96},
        {nan, kSample32, kResultFalse, 96},    {inf, kSample32, kResultFalse, 96},
        {48000.0, 2, kResultFalse, 96},        {48000.0, -1, kResultFalse, 96},
    };
    for (const Case& c : cases) {
        ProcessorHarness h;
        ASSERT_EQ(h->initialize(nullptr), kResultOk);
        ProcessSetup setup{kRealtime, c.size, 512, c.rate};
        EXPECT_EQ(h->setupProcessing(setup), c.expected) << c.rate << " Hz, size " << c.size;
        EXPECT_EQ(h->rampLength(), c.ramp) << c.rate << " Hz, size " << c.size;
    }
}

TEST(ProcessorSetup, RefusedSetupKeepsThePreviousRate)
{
    ProcessorHarness h;
    ASSERT_EQ(h->initialize(nullptr), kResultOk);
    ProcessSetup good{kRealtime, kSample32, 512, 44100.0};
    ASSERT_EQ(h->setupProcessing(good), kResultOk);
    ProcessSetup bad{kRealtime, kSample32, 512, 7999.0};
    ASSERT_EQ(h->setupProcessing(bad), kResultFalse);
    ASSERT_EQ(h->setActive(true), kResultOk);
    EXPECT_EQ(h->engine().sampleRate(), 44100.0);
    EXPECT_EQ(h->rampLength(), 89u);
}

TEST(ProcessorSetup, ActivationConfiguresTheEngineFromTheNewestSettings)
{
    ProcessorHarness h;
    ASSERT_EQ(h->initialize(nullptr), kResultOk);
    Settings s = instantCompressor(0.25, 0.5);
    s[kKeyLowCut] = 0.25;
    s[kStyle] = 1.0;
    ASSERT_EQ(h.setState(s), kResultOk);
    ProcessSetup setup{kRealtime, kSample64, 512, 96000.0};
    ASSERT_EQ(h->setupProcessing(setup), kResultOk);
    ASSERT_EQ(h->setActive(true), kResultOk);
    EXPECT_TRUE(h->engine().configured());
    EXPECT_EQ(h->engine().sampleRate(), 96000.0);
    EXPECT_EQ(h->engine().controls(), vst3::decode(s));
    EXPECT_EQ(h->appliedSettings(), s);
}

TEST(ProcessorSetup, ActivatingWithBypassOnStartsEngaged)
{
    ProcessorHarness h;
    ASSERT_EQ(h->initialize(nullptr), kResultOk);
    Settings s = plainGain(12.0);
    s[kBypass] = 1.0;
    ASSERT_EQ(h.setState(s), kResultOk);
    ASSERT_TRUE(h.resume(48000.0, kSample32));
    EXPECT_TRUE(h->bypassEngaged());
    EXPECT_EQ(h->rampCounter(), 0u);
    auto out = h.render<float>(constantSignal(32, 0.25, -0.25), 32);
    ASSERT_TRUE(out);
    for (std::size_t i = 0; i < out->size(); ++i) {
        EXPECT_EQ(out->left[i], 0.25) << i;
        EXPECT_EQ(out->right[i], -0.25) << i;
    }
}

TEST(ProcessorSetup, ActivatingWithoutBypassRunsNoRamp)
{
    ProcessorHarness h;
    ASSERT_TRUE(h.start(44100.0));
    EXPECT_FALSE(h->bypassEngaged());
    EXPECT_EQ(h->rampCounter(), 89u);
}

// ---- State --------------------------------------------------------------------------------

const Settings otherSettings{0.5, 0.25, 0.125, 0.3, 0.4, 0.75, 0.6, 0.5, 1.0, 0.0, 0.0, 0.0};

TEST(ProcessorState, FreshProcessorWritesTheDefaultsAsVersionOne)
{
    ProcessorHarness h;
    EXPECT_EQ(h.stateBytes(), streamBytes("OLV1", firstValues(defaultSettings, 10)));
}

TEST(ProcessorState, NullStreamsAreRefused)
{
    ProcessorHarness h;
    EXPECT_EQ(h->getState(nullptr), kResultFalse);
    EXPECT_EQ(h->setState(nullptr), kResultFalse);
}

TEST(ProcessorState, RoundTripsEachVersion)
{
    Settings v2 = otherSettings;
    v2[kKeyLowCut] = 0.25;
    Settings v3 = v2;
    v3[kStyle] = 1.0;
    struct Case {
        const char* name;
        Bytes in;
        Bytes out;
    };
    const std::vector<Case> cases{
        {"OLV1", streamBytes("OLV1", firstValues(otherSettings, 10)),
         streamBytes("OLV1", firstValues(otherSettings, 10))},
        {"OLV2", streamBytes("OLV2", firstValues(v2, 11)), streamBytes("OLV2", firstValues(v2, 11))},
        {"OLV3", streamBytes("OLV3", firstValues(v3, 12)), streamBytes("OLV3", firstValues(v3, 12))},
        // Written back in the oldest version that holds the values.
        {"OLV3 with zero tail", streamBytes("OLV3", firstValues(otherSettings, 12)),
         streamBytes("OLV1", firstValues(otherSettings, 10))},
    };
    for (const Case& c : cases) {
        ProcessorHarness h;
        ASSERT_EQ(h.setStateBytes(c.in), kResultOk) << c.name;
        EXPECT_EQ(h.stateBytes(), c.out) << c.name;
        // And the same once the audio thread has taken it.
        ASSERT_TRUE(h.start()) << c.name;
        ASSERT_TRUE(h.render<float>(constantSignal(16, 0.0, 0.0), 16)) << c.name;
        EXPECT_EQ(h.stateBytes(), c.out) << c.name;
    }
}

TEST(ProcessorState, CorruptStreamsChangeNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto with = [](std::size_t index, double value) {
        Settings s = otherSettings;
        s[index] = value;
        return firstValues(s, 12);
    };
    const Bytes valid = streamBytes("OLV3", firstValues(otherSettings, 12));
    const std::vector<std::pair<const char*, Bytes>> cases{
        {"empty", {}},
        {"magic only", streamBytes("OLV3", {})},
        {"short magic", Bytes(valid.begin(), valid.begin() + 3)},
        {"unknown magic", streamBytes("OLV4", firstValues(otherSettings, 12))},
        {"lower-case magic", streamBytes("olv1", firstValues(otherSettings, 10))},
        {"OLV3 with eleven values", streamBytes("OLV3", firstValues(otherSettings, 11))},
        {"OLV1 cut inside a value", Bytes(valid.begin(), valid.begin() + 83)},
        {"NaN", streamBytes("OLV3", with(4, nan))},
        {"infinity", streamBytes("OLV3", with(0, inf))},
        {"above one", streamBytes("OLV3", with(11, 1.0000001))},
        {"below zero", streamBytes("OLV3", with(2, -0.0000001))},
    };
    for (const auto& [name, bytes] : cases) {
        ProcessorHarness h;
        ASSERT_TRUE(h.start());
        ASSERT_EQ(h.setState(otherSettings), kResultOk);
        ASSERT_TRUE(h.render<float>(constantSignal(8, 0.0, 0.0), 8));
        const Controls before = h->engine().controls();
        EXPECT_EQ(h.setStateBytes(bytes), kResultFalse) << name;
        EXPECT_EQ(h.state(), otherSettings) << name;
        ASSERT_TRUE(h.render<float>(constantSignal(8, 0.0, 0.0), 8));
        EXPECT_EQ(h->engine().controls(), before) << name;
        EXPECT_EQ(h.state(), otherSettings) << name;
    }
}

TEST(ProcessorState, TrailingBytesAfterAValidStreamAreIgnored)
{
    ProcessorHarness h;
    Bytes bytes = streamBytes("OLV1", firstValues(otherSettings, 10));
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
    ASSERT_EQ(h.setStateBytes(bytes), kResultOk);
    EXPECT_EQ(h.state(), otherSettings);
}

TEST(ProcessorState, AutomationIsWhatGetStateReports)
{
    ProcessorHarness h;
    ASSERT_TRUE(h.start());
    ASSERT_EQ(h.setState(otherSettings), kResultOk);
    auto out = h.render<float>(constantSignal(64, 0.1, 0.1), 64,
                               [](hosting::ParameterChanges& c, int32, int32) { c.add(kRatio, 10, 0.8); });
    ASSERT_TRUE(out);
    Settings expected = otherSettings;
    expected[kRatio] = 0.8;
    EXPECT_EQ(h.state(), expected);
}

TEST(ProcessorState, SetStateWinsOverEarlierAutomationBeforeAnyProcessing)
{
    ProcessorHarness h;
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.render<float>(constantSignal(64, 0.1, 0.1), 64, [](hosting::ParameterChanges& c, int32, int32) {
        c.add(kRatio, 0, 0.9);
        c.add(kMakeup, 5, 0.1);
    }));
    Settings automated = defaultSettings;
    automated[kRatio] = 0.9;
    automated[kMakeup] = 0.1;
    ASSERT_EQ(h.state(), automated);

    ASSERT_EQ(h.setState(otherSettings), kResultOk);
    EXPECT_EQ(h.state(), otherSettings);
    // Processing takes the new state; blocks without automation do not bring the old values back.
    ASSERT_TRUE(h.render<float>(constantSignal(64, 0.1, 0.1), 32));
    EXPECT_EQ(h.state(), otherSettings);
    EXPECT_EQ(h->engine().controls(), vst3::decode(otherSettings));
}

TEST(ProcessorState, ParameterOnlyCallsEndOnTheLastValidPoint)
{
    ProcessorHarness h;
    ASSERT_TRUE(h.start());
    ASSERT_EQ(h.flush([](hosting::ParameterChanges& c, int32, int32) {
        c.add(kRatio, 0, 0.2);
        c.add(kRatio, 40, 0.4);
        c.add(kRatio, 80, std::numeric_limits<double>::quiet_NaN());
        c.add(kKnee, 3, 1.5);   // clamped
        c.add(kBypass, 0, 1.0); // stepped parameters jump too
        c.add(99, 0, 0.5);      // no such parameter
    }),
              kResultOk);
    Settings expected = defaultSettings;
    expected[kRatio] = 0.4;
    expected[kKnee] = 1.0;
    expected[kBypass] = 1.0;
    EXPECT_EQ(h.state(), expected);
    EXPECT_EQ(h->appliedSettings(), expected);
    EXPECT_EQ(h->engine().controls().ratio, static_cast<float>(1.0 + 39.0 * 0.4));
    EXPECT_EQ(h->engine().controls().knee, 36.0f);
}

TEST(ProcessorState, SequencesSurviveSuspendAndResume)
{
    ProcessorHarness h;
    ASSERT_TRUE(h.start());
    ASSERT_EQ(h.setState(otherSettings), kResultOk);
    ASSERT_TRUE(h.render<float>(constantSignal(64, 0.1, 0.1), 64,
                                [](hosting::ParameterChanges& c, int32, int32) { c.add(kMix, 0, 0.5); }));
    Settings expected = otherSettings;
    expected[kMix] = 0.5;

    using Step = std::function<bool()>;
    const std::vector<std::pair<const char*, Step>> steps{
        {"setProcessing(false)", [&] { return h->setProcessing(false) == kResultOk; }},
        {"setProcessing(true)", [&] { return h->setProcessing(true) == kResultOk; }},
        {"setActive(false)", [&] { return h->setActive(false) == kResultOk; }},
        {"setActive(true)", [&] { return h->setActive(true) == kResultOk; }},
        {"setProcessing(true)", [&] { return h->setProcessing(true) == kResultOk; }},
        {"block", [&] { return h.render<float>(constantSignal(64, 0.1, 0.1), 64).has_value(); }},
        {"setProcessing(false)", [&] { return h->setProcessing(false) == kResultOk; }},
        {"setActive(false)", [&] { return h->setActive(false) == kResultOk; }},
        {"setupProcessing(96 kHz)",
         [&] {
             ProcessSetup setup{kRealtime, kSample64, 256, 96000.0};
             return h->setupProcessing(setup) == kResultOk;
         }},
        {"setActive(true)", [&] { return h->setActive(true) == kResultOk; }},
        {"setProcessing(true)", [&] { return h->setProcessing(true) == kResultOk; }},
        {"block", [&] { return h.render<double>(constantSignal(64, 0.1, 0.1), 64).has_value(); }},
    };
    for (const auto& [name, step] : steps) {
        ASSERT_TRUE(step()) << name;
        EXPECT_EQ(h.state(), expected) << "after " << name;
    }
    EXPECT_EQ(h->engine().controls(), vst3::decode(expected));
    EXPECT_EQ(h->engine().sampleRate(), 96000.0);
}

TEST(ProcessorState, StateSetWhileSuspendedIsUsedOnResume)
{
    ProcessorHarness h;
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.render<float>(constantSignal(64, 0.1, 0.1), 64,
                                [](hosting::ParameterChanges& c, int32, int32) { c.add(kMix, 0, 0.5); }));
    ASSERT_TRUE(h.stop());
    ASSERT_EQ(h.setState(otherSettings), kResultOk);
    ASSERT_TRUE(h.resume(48000.0, kSample32));
    EXPECT_EQ(h->appliedSettings(), otherSettings);
    ASSERT_TRUE(h.render<float>(constantSignal(64, 0.1, 0.1), 64));
    EXPECT_EQ(h.state(), otherSettings);
    EXPECT_EQ(h->engine().controls(), vst3::decode(otherSettings));
}

TEST(ProcessorState, ResumingWithBypassFromAStateEngagesAtOnce)
{
    ProcessorHarness h;
    ASSERT_TRUE(h.start());
    Settings bypassed = plainGain(6.0);
    bypassed[kBypass] = 1.0;
    ASSERT_EQ(h->setProcessing(false), kResultOk);
    ASSERT_EQ(h.setState(bypassed), kResultOk);
    ASSERT_EQ(h->setProcessing(true), kResultOk);
    EXPECT_EQ(h->rampCounter(), 0u);
    EXPECT_TRUE(h->bypassEngaged());
    auto out = h.render<float>(constantSignal(8, 0.3, 0.3), 8);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->left[0], static_cast<double>(0.3f));
}

} // namespace
} // namespace olventra::test
