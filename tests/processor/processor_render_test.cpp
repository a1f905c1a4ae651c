#include "processor_harness.h"

#include "params/decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>

namespace olventra::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

double gainOf(double decibels)
{
    return std::pow(10.0, 0.05 * decibels);
}

// The engine's output gain at ratio 1 with mix 1: (makeup gain - 1) * 1 + 1.
double plainOutputGain(double makeupNormalized)
{
    return (gainOf(72.0 * makeupNormalized - 36.0) - 1.0) + 1.0;
}

Automation points(std::vector<std::tuple<ParamID, int32, double>> list, int32 inBlock = 0)
{
    return [list = std::move(list), inBlock](hosting::ParameterChanges& c, int32 start, int32) {
        if (start != inBlock)
            return;
        for (const auto& [id, offset, value] : list) {
            ASSERT_TRUE(c.add(id, offset, value));
        }
    };
}

// ---- Sample-accurate automation -------------------------------------------------------------

// Threshold ramps from 1.0 to a point at offset 63 with value 0.5: frame i < 63 uses
// 1 + (0.5 - 1) * (i + 1) / 64, then exactly 0.5. With a 0 dB input, instant detection, knee 0
// and ratio 2, the gain of each frame is 10^(T / 40), T the threshold in dB.
TEST(ProcessorAutomation, ThresholdRampReachesThePointAtItsOffset)
{
    ProcessorHarness h;
    ASSERT_TRUE(h.start(48000.0, kSample64));
    const Settings s = instantCompressor(1.0, 1.0 / 39.0);
    ASSERT_EQ(h.setState(s), kResultOk);
    auto out = h.render<double>(constantSignal(128, 1.0, 1.0), 128, points({{kThreshold, 63, 0.5}}));
    ASSERT_TRUE(out);
    const double slope = (1.0 - static_cast<float>(1.0 + 39.0 * (1.0 / 39.0))) / 2.0;
    for (int i = 0; i < 128; ++i) {
        const double w = i < 63 ? 1.0 + (0.5 - 1.0) * (i + 1) / 64.0 : 0.5;
        const double threshold = static_cast<float>(-80.0 + 80.0 * w);
        const double expected = (gainOf(-threshold * slope) - 1.0) + 1.0;
        EXPECT_NEAR(out->left[static_cast<std::size_t>(i)], expected, 1e-12) << "frame " << i;
        EXPECT_NEAR(out->right[static_cast<std::size_t>(i)], expected, 1e-12) << "frame " << i;
    }
    EXPECT_EQ(h.state().value()[kThreshold], 0.5);
    EXPECT_EQ(h->engine().controls().threshold, -40.0f);
}

// Piecewise-linear automation evaluated independently: the block starts at `start` (offset -1)
// and passes through every point in turn.
double expectedRamp(double start, const std::vector<std::pair<int32, double>>& pts, int32 frame)
{
    int32 fromOffset = -1;
    double fromValue = start;
    for (const auto& [offset, value] : pts) {
        if (frame < offset) {
            return fromValue + (value - fromValue) * (frame - fromOffset) / static_cast<double>(offset - fromOffset);
        }
        fromOffset = offset;
        fromValue = value;
    }
    return fromValue;
}

TEST(ProcessorAutomation, SeveralPointsInOneBlockRampPieceByPiece)
{
    ProcessorHarness h;
    ASSERT_TRUE(h.start(44100.0, kSample64));
    ASSERT_EQ(h.setState(plainGain(0.0)), kResultOk);
    const std::vector<std::pair<int32, double>> pts{
        {15, makeupFor(6.0)}, {31, makeupFor(-6.0)}, {32, makeupFor(12.0)}, {47, makeupFor(0.0)}};
    auto out = h.render<double>(constantSignal(64, 0.5, -0.5), 64,
                                points({{kMakeup, 15, pts[0].second},
                                        {kMakeup, 31, pts[1].second},
                                        {kMakeup, 32, pts[2].second},
                                        {kMakeup, 47, pts[3].second}}));
    ASSERT_TRUE(out);
    for (int32 i = 0; i < 64; ++i) {
        const double gain = plainOutputGain(expectedRamp(makeupFor(0.0), pts, i));
        EXPECT_NEAR(out->left[static_cast<std::size_t>(i)], 0.5 * gain, 1e-12) << "frame " << i;
        EXPECT_NEAR(out->right[static_cast<std::size_t>(i)], -0.5 * gain, 1e-12) << "frame " << i;
    }
    // Each point is met exactly at its offset.
    for (const auto& [offset, value] : pts) {
        EXPECT_NEAR(out->left[static_cast<std::size_t>(offset)], 0.5 * plainOutputGain(value), 1e-15) << offset;
    }
}

TEST(ProcessorAutomation, APointBeyondTheBlockLeavesTheParameterWhereTheBlockEnded)
{
    ProcessorHarness h;
    ASSERT_TRUE(h.start(48000.0, kSample64));
    const double from = makeupFor(0.0);
    const double to = makeupFor(12.0);
    ASSERT_EQ(h.setState(plainGain(0.0)), kResultOk);
    auto out = h.render<double>(constantSignal(128, 0.25, 0.25), 64, points({{kMakeup, 127, to}}));
    ASSERT_TRUE(out);
    const double last = from + (to - from) * 64 / 128.0;
    for (int32 i = 0; i < 64; ++i) {
        const double w = from + (to - from) * (i + 1) / 128.0;
        EXPECT_NEAR(out->left[static_cast<std::size_t>(i)], 0.25 * plainOutputGain(w), 1e-12) << i;
    }
    // The second block has no points: it holds the value the first one ended on.
    for (int32 i = 64; i < 128; ++i) {
        EXPECT_NEAR(out->left[static_cast<std::size_t>(i)], 0.25 * plainOutputGain(last), 1e-12) << i;
    }
    EXPECT_NEAR(h.state().value()[kMakeup], last, 1e-15);
}

TEST(ProcessorAutomation, PointAtOffsetZeroJumps)
{
    ProcessorHarness h;
    ASSERT_TRUE(h.start(48000.0, kSample64));
    ASSERT_EQ(h.setState(plainGain(0.0)), kResultOk);
    auto out = h.render<double>(constantSignal(16, 0.5, 0.5), 16, points({{kMakeup, 0, makeupFor(6.0)}}));
    ASSERT_TRUE(out);
    for (double sample : out->left) {
        EXPECT_NEAR(sample, 0.5 * plainOutputGain(makeupFor(6.0)), 1e-15);
    }
}

// Switches keep their old value until the point and then jump: External Key turning on without
// a delivered key makes the output the input from that frame on, with nothing in between.
TEST(ProcessorAutomation, SteppedParametersWaitForTheirPoint)
{
    ProcessorHarness h;
    ASSERT_TRUE(h.start(48000.0, kSample64));
    ASSERT_EQ(h.setState(plainGain(6.0)), kResultOk);
    const double gain = plainOutputGain(makeupFor(6.0));
    auto out = h.render<double>(constantSignal(48, 0.5, 0.5), 48, points({{kExternalKey, 20, 1.0}}));
    ASSERT_TRUE(out);
    for (int32 i = 0; i < 48; ++i) {
        const double expected = i < 20 ? 0.5 * gain : 0.5;
        EXPECT_NEAR(out->left[static_cast<std::size_t>(i)], expected, 1e-15) << i;
    }
}

TEST(ProcessorAutomation, UnusablePointsAreSkippedOrClamped)
{
    const double target = makeupFor(9.0);
    struct Case {
        const char* name;
        std::vector<std::tuple<ParamID, int32, double>> given;
        std::vector<std::tuple<ParamID, int32, double>> equivalent;
    };
    const std::vector<Case> cases{
        {"NaN point", {{kMakeup, 10, nan}, {kMakeup, 30, target}}, {{kMakeup, 30, target}}},
        {"infinite points", {{kMakeup, 5, inf}, {kMakeup, 30, target}, {kMakeup, 40, -inf}}, {{kMakeup, 30, target}}},
        {"above one", {{kMakeup, 30, 1.7}}, {{kMakeup, 30, 1.0}}},
        {"below zero", {{kMakeup, 30, -0.3}}, {{kMakeup, 30, 0.0}}},
        {"unknown parameter", {{kMakeup, 30, target}, {12, 3, 0.0}, {4000, 9, 1.0}}, {{kMakeup, 30, target}}},
    };
    for (const Case& c : cases) {
        auto run = [&](const std::vector<std::tuple<ParamID, int32, double>>& list) {
            ProcessorHarness h;
            EXPECT_TRUE(h.start(48000.0, kSample64));
            EXPECT_EQ(h.setState(plainGain(0.0)), kResultOk);
            auto out = h.render<double>(musicSignal(64, 48000.0), 64, points(list));
            EXPECT_TRUE(out);
            return std::make_pair(out.value_or(Signal{}), h.state().value_or(Settings{}));
        };
        const auto given = run(c.given);
        const auto equivalent = run(c.equivalent);
        EXPECT_EQ(given.first.left, equivalent.first.left) << c.name;
        EXPECT_EQ(given.first.right, equivalent.first.right) << c.name;
        EXPECT_EQ(given.second, equivalent.second) << c.name;
    }
}

// A host queue whose reads can fail, and a change list that can hand out no queue.
class ScriptedQueue : public IParamValueQueue
{
public:
    ScriptedQueue(ParamID id, std::vector<std::pair<int32, double>> pts, std::set<int32> unreadable)
        : id_(id), points_(std::move(pts)), unreadable_(std::move(unreadable))
    {}
    ParamID PLUGIN_API getParameterId() override { return id_; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32>(points_.size()); }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount() || unreadable_.count(index) != 0)
            return kResultFalse;
        offset = points_[static_cast<std::size_t>(index)].first;
        value = points_[static_cast<std::size_t>(index)].second;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32, ParamValue, int32&) override { return kResultFalse; }
    tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    ParamID id_;
    std::vector<std::pair<int32, double>> points_;
    std::set<int32> unreadable_;
};

class ScriptedChanges : public IParameterChanges
{
public:
    explicit ScriptedChanges(std::vector<IParamValueQueue*> queues) : queues_(std::move(queues)) {}
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues_.size()); }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? queues_[static_cast<std::size_t>(index)] : nullptr;
    }
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32&) override { return nullptr; }
    tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<IParamValueQueue*> queues_;
};

TEST(ProcessorAutomation, UnreadablePointsAndMissingQueuesAreSkipped)
{
    auto run = [](IParameterChanges* changes) {
        ProcessorHarness h;
        EXPECT_TRUE(h.start(48000.0, kSample64));
        EXPECT_EQ(h.setState(plainGain(0.0)), kResultOk);
        Buffers<double> b(2, -1, 64);
        for (int i = 0; i < 64; ++i)
            b.in[0][static_cast<std::size_t>(i)] = b.in[1][static_cast<std::size_t>(i)] = 0.5;
        b.data.inputParameterChanges = changes;
        EXPECT_EQ(h->process(b.data), kResultOk);
        return std::make_pair(b.out[0], h.state().value_or(Settings{}));
    };
    ScriptedQueue flaky(kMakeup, {{5, 0.9}, {20, makeupFor(6.0)}, {40, 0.1}}, {0, 2});
    ScriptedChanges withFailures({nullptr, &flaky});
    ScriptedQueue clean(kMakeup, {{20, makeupFor(6.0)}}, {});
    ScriptedChanges plain({&clean});
    const auto given = run(&withFailures);
    const auto expected = run(&plain);
    EXPECT_EQ(given.first, expected.first);
    EXPECT_EQ(given.second, expected.second);
    EXPECT_EQ(given.second[kMakeup], makeupFor(6.0));
}

TEST(ProcessorAutomation, NegativeAndUnorderedOffsetsDoNotBreakTheBlock)
{
    ProcessorHarness h;
    ASSERT_TRUE(h.start(48000.0, kSample64));
    ASSERT_EQ(h.setState(plainGain(0.0)), kResultOk);
    ScriptedQueue odd(kMakeup, {{std::numeric_limits<int32>::min(), 0.2}, {40, 0.6}, {10, 0.7}}, {});
    ScriptedChanges changes({&odd});
    Buffers<double> b(2, -1, 64);
    for (int i = 0; i < 64; ++i)
        b.in[0][static_cast<std::size_t>(i)] = b.in[1][static_cast<std::size_t>(i)] = 0.5;
    b.data.inputParameterChanges = &changes;
    ASSERT_EQ(h->process(b.data), kResultOk);
    // Frame 0 reaches the first point; the ramp to offset 40 is measured from that point's offset.
    for (int32 i = 0; i < 64; ++i) {
        double w = 0.7;
        if (i < 40) {
            w = 0.2 + (0.6 - 0.2) * (static_cast<double>(i) - std::numeric_limits<int32>::min()) /
                          (40.0 - std::numeric_limits<int32>::min());
        }
        EXPECT_NEAR(b.out[0][static_cast<std::size_t>(i)], 0.5 * plainOutputGain(w), 1e-12) << i;
    }
    EXPECT_EQ(h.state().value()[kMakeup], 0.7);
}

// ---- Bypass -------------------------------------------------------------------------------

// Bypass on at offset 10 fades from processed to dry over ramp length - 1 frames, landing on the
// exact input; off at offset 10 fades back in, first frame weighted 1/length.
TEST(ProcessorBypass, CrossFadeShapeAtEachRate)
{
    for (const double rate : {8000.0, 44100.0, 48000.0, 96000.0, 384000.0}) {
        ProcessorHarness h;
        ASSERT_TRUE(h.start(rate, kSample64));
        ASSERT_EQ(h.setState(plainGain(6.0)), kResultOk);
        const auto length = static_cast<int32>(std::ceil(0.002 * rate));
        ASSERT_EQ(h->rampLength(), static_cast<std::uint32_t>(length));
        const int32 frames = length + 40;
        const double dry = 0.5;
        const double wet = 0.5 * plainOutputGain(makeupFor(6.0));

        auto on = h.render<double>(constantSignal(static_cast<std::size_t>(frames), dry, dry), frames,
                                   points({{kBypass, 10, 1.0}}));
        ASSERT_TRUE(on);
        for (int32 i = 0; i < frames; ++i) {
            const double sample = on->left[static_cast<std::size_t>(i)];
            if (i < 10) {
                EXPECT_NEAR(sample, wet, 1e-15) << rate << " Hz, frame " << i;
            } else if (i < 10 + length - 1) {
                const double t = static_cast<double>(length - 1 - (i - 10)) / length;
                EXPECT_NEAR(sample, dry + (wet - dry) * t, 1e-14) << rate << " Hz, frame " << i;
            } else {
                EXPECT_EQ(sample, dry) << rate << " Hz, frame " << i;
            }
        }
        EXPECT_TRUE(h->bypassEngaged());

        auto off = h.render<double>(constantSignal(static_cast<std::size_t>(frames), dry, dry), frames,
                                    points({{kBypass, 10, 0.0}}));
        ASSERT_TRUE(off);
        for (int32 i = 0; i < frames; ++i) {
            const double sample = off->left[static_cast<std::size_t>(i)];
            if (i < 10) {
                EXPECT_EQ(sample, dry) << rate << " Hz, frame " << i;
            } else if (i < 10 + length - 1) {
                const double t = static_cast<double>(i - 10 + 1) / length;
                EXPECT_NEAR(sample, dry + (wet - dry) * t, 1e-14) << rate << " Hz, frame " << i;
            } else {
                EXPECT_NEAR(sample, wet, 1e-15) << rate << " Hz, frame " << i;
            }
        }
        EXPECT_FALSE(h->bypassEngaged());
    }
}

// Everything an input can hold, bit patterns included.
template <typename Sample>
std::vector<Sample> awkwardSamples(std::size_t frames, unsigned seed)
{
    using Limits = std::numeric_limits<Sample>;
    std::vector<Sample> specials{Limits::quiet_NaN(), -Limits::quiet_NaN(), Limits::signaling_NaN(), Limits::infinity(),
                                 -Limits::infinity(), Limits::denorm_min(), -Limits::denorm_min(),   Limits::min() / 3,
                                 Sample(-0.0),        Sample(0.0),          Limits::max(),           Limits::lowest(),
                                 Sample(1.0),         Sample(-1.0)};
    using Bits = std::conditional_t<sizeof(Sample) == 4, std::uint32_t, std::uint64_t>;
    specials.push_back(std::bit_cast<Sample>(static_cast<Bits>(std::bit_cast<Bits>(Limits::quiet_NaN()) | 0x1234)));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-2.0, 2.0);
    std::vector<Sample> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        out[i] = i % 3 == 0 ? specials[(i / 3) % specials.size()] : static_cast<Sample>(uniform(random));
    }
    return out;
}

template <typename Sample>
void checkExactBypass(double rate, bool inPlace)
{
    ProcessorHarness h;
    const int32 size = sizeof(Sample) == 4 ? kSample32 : kSample64;
    ASSERT_TRUE(h.start(rate, size));
    Settings s = instantCompressor(0.5, 0.5);
    s[kMakeup] = makeupFor(12.0);
    ASSERT_EQ(h.setState(s), kResultOk);
    const auto length = static_cast<int32>(h->rampLength());
    // Switch on and let the fade run out.
    ASSERT_TRUE(h.render<Sample>(musicSignal(static_cast<std::size_t>(length + 8), rate), length + 8,
                                 points({{kBypass, 0, 1.0}})));
    ASSERT_TRUE(h->bypassEngaged());

    for (int block = 0; block < 3; ++block) {
        const int32 frames = 257;
        Buffers<Sample> b(2, -1, frames);
        const auto expectedLeft =
            awkwardSamples<Sample>(static_cast<std::size_t>(frames), 1u + static_cast<unsigned>(block));
        const auto expectedRight =
            awkwardSamples<Sample>(static_cast<std::size_t>(frames), 100u + static_cast<unsigned>(block));
        std::copy(expectedLeft.begin(), expectedLeft.end(), b.in[0].begin());
        std::copy(expectedRight.begin(), expectedRight.end(), b.in[1].begin());
        if (inPlace) {
            b.outPointers = b.inPointers;
            Buffers<Sample>::attach(b.outputs[0], b.outPointers);
        }
        ASSERT_EQ(h->process(b.data), kResultOk);
        Sample* left = b.outPointers[0];
        Sample* right = b.outPointers[1];
        for (int32 i = 0; i < frames; ++i) {
            ASSERT_TRUE(sameBits(left[i], expectedLeft[static_cast<std::size_t>(i)]))
                << rate << " Hz, " << sizeof(Sample) * 8 << "-bit, frame " << i;
            ASSERT_TRUE(sameBits(right[i], expectedRight[static_cast<std::size_t>(i)]))
                << rate << " Hz, " << sizeof(Sample) * 8 << "-bit, frame " << i;
        }
        EXPECT_EQ(b.outputs[0].silenceFlags, 0u);
    }
}

TEST(ProcessorBypass, ExactBypassIsTheInputBitForBit)
{
    for (const double rate : {44100.0, 48000.0, 384000.0}) {
        for (const bool inPlace : {false, true}) {
            checkExactBypass<float>(rate, inPlace);
            checkExactBypass<double>(rate, inPlace);
        }
    }
}

TEST(ProcessorBypass, EngagedBypassLeavesTheDetectorAlone)
{
    // A loud passage under bypass must not leave compression behind when bypass is released.
    ProcessorHarness h;
    ASSERT_TRUE(h.start(48000.0, kSample64));
    Settings s = instantCompressor(0.5, 1.0);
    s[kAttack] = 0.01;
    s[kRelease] = 0.1; // 1 s release: any detector memory would show
    s[kBypass] = 1.0;
    ASSERT_EQ(h.setState(s), kResultOk);
    ASSERT_TRUE(h.render<double>(constantSignal(4800, 1.0, 1.0), 480));
    auto out = h.render<double>(constantSignal(8, 0.001, 0.001), 8, points({{kBypass, 0, 0.0}}));
    ASSERT_TRUE(out);
    EXPECT_NEAR(out->left.back(), 0.001, 1e-12) << "-60 dB is below the -40 dB threshold";
}

// ---- Silence flags ----------------------------------------------------------------------------

TEST(ProcessorSilence, OutputFlagsFollowTheWrittenSamples)
{
    struct Case {
        const char* name;
        bool bypassed;
        double left, right;    // constant input of each channel
        std::uint64_t inFlags; // input silence flags
        bool nullSilent;       // silent channels come without a buffer
        std::uint64_t expected;
        bool onlyLast = false; // the value sits in the last frame only, zeros before it
    };
    const std::vector<Case> cases{
        {"zeros", false, 0.0, 0.0, 0, false, 3},
        {"zeros flagged", false, 0.0, 0.0, 3, false, 3},
        {"flagged without buffers", false, 0.0, 0.0, 3, true, 3},
        {"flagged garbage reads as silence", false, 0.7, -0.7, 3, false, 3},
        {"left only", false, 0.5, 0.0, 0, false, 2},
        {"right only", false, 0.0, 0.5, 0, false, 1},
        {"both", false, 0.5, 0.5, 0, false, 0},
        {"left flagged, right audible", false, 0.9, 0.5, 1, false, 1},
        {"NaN counts as sound", false, nan, 0.0, 0, false, 2},
        {"negative zero is silence", false, -0.0, 0.0, 0, false, 3},
        {"bypass zeros", true, 0.0, 0.0, 0, false, 3},
        {"bypass left only", true, 0.5, 0.0, 0, false, 2},
        {"bypass NaN", true, 0.0, nan, 0, false, 1},
        {"bypass flagged garbage", true, 0.7, 0.7, 3, false, 3},
        {"bypass flagged without buffers", true, 0.0, 0.0, 3, true, 3},
        {"bypass sound in the last frame only", true, 0.25, 0.0, 0, false, 2, true},
        {"bypass denormal in the last frame only", true, 0.0, std::numeric_limits<float>::denorm_min(), 0, false, 1,
         true},
        {"bypass negative zeros", true, -0.0, -0.0, 0, false, 3},
        {"sound in the last frame only", false, 0.0, 0.25, 0, false, 1, true},
    };
    for (const Case& c : cases) {
        ProcessorHarness h;
        ASSERT_TRUE(h.start(48000.0, kSample32));
        Settings s = plainGain(6.0);
        s[kBypass] = c.bypassed ? 1.0 : 0.0;
        ASSERT_EQ(h.setState(s), kResultOk);
        ASSERT_TRUE(h.render<float>(constantSignal(256, 0.1, 0.1), 256)); // any ramp is over
        Buffers<float> b(2, -1, 64);
        std::fill(b.in[0].begin(), b.in[0].end(), static_cast<float>(c.left));
        std::fill(b.in[1].begin(), b.in[1].end(), static_cast<float>(c.right));
        if (c.onlyLast) {
            for (auto& channel : b.in)
                std::fill(channel.begin(), channel.end() - 1, 0.0f);
        }
        b.inputs[0].silenceFlags = c.inFlags;
        if (c.nullSilent) {
            for (int ch = 0; ch < 2; ++ch) {
                if ((c.inFlags >> ch) & 1u)
                    b.inPointers[static_cast<std::size_t>(ch)] = nullptr;
            }
        }
        b.fillOutput(9.0f);
        b.outputs[0].silenceFlags = ~std::uint64_t{0};
        ASSERT_EQ(h->process(b.data), kResultOk) << c.name;
        EXPECT_EQ(b.outputs[0].silenceFlags, c.expected) << c.name;
        for (int ch = 0; ch < 2; ++ch) {
            if ((c.expected >> ch) & 1u) {
                for (float sample : b.out[static_cast<std::size_t>(ch)]) {
                    ASSERT_EQ(sample, 0.0f) << c.name << ", channel " << ch;
                }
            }
        }
    }
}

// ---- Block sizes ------------------------------------------------------------------------------

template <typename Sample>
void checkBlockSizeIndependence()
{
    constexpr int32 total = 16384;
    const Signal input = musicSignal(total, 48000.0);
    Settings s = instantCompressor(0.7, 0.3);
    s[kAttack] = 0.002;
    s[kRelease] = 0.008;
    s[kKnee] = 0.2;
    s[kMix] = 0.8;
    s[kMakeup] = makeupFor(3.0);
    s[kStyle] = 1.0;
    s[kKeyLowCut] = 0.3;
    auto renderIn = [&](int32 block) {
        ProcessorHarness h;
        EXPECT_TRUE(h.start(48000.0, sizeof(Sample) == 4 ? kSample32 : kSample64));
        EXPECT_EQ(h.setState(s), kResultOk);
        return h.render<Sample>(input, block).value_or(Signal{});
    };
    const Signal whole = renderIn(total);
    ASSERT_EQ(whole.size(), static_cast<std::size_t>(total));
    for (const int32 block : {1, 2, 3, 7, 32, 64, 100, 128, 441, 512, 1000, 1024, 2048, 4096, 8192}) {
        const Signal pieces = renderIn(block);
        EXPECT_EQ(pieces.left, whole.left) << "blocks of " << block;
        EXPECT_EQ(pieces.right, whole.right) << "blocks of " << block;
    }
}

TEST(ProcessorBlocks, BlockSizeDoesNotChangeTheOutput32)
{
    checkBlockSizeIndependence<float>();
}

TEST(ProcessorBlocks, BlockSizeDoesNotChangeTheOutput64)
{
    checkBlockSizeIndependence<double>();
}

TEST(ProcessorBlocks, SampleSizesAgreeWithinFloatPrecision)
{
    const Signal input = musicSignal(4096, 48000.0);
    const Settings s = instantCompressor(0.7, 0.3);
    ProcessorHarness a, b;
    ASSERT_TRUE(a.start(48000.0, kSample32));
    ASSERT_TRUE(b.start(48000.0, kSample64));
    ASSERT_EQ(a.setState(s), kResultOk);
    ASSERT_EQ(b.setState(s), kResultOk);
    auto single = a.render<float>(input, 256);
    auto twice = b.render<double>(input, 256);
    ASSERT_TRUE(single && twice);
    for (std::size_t i = 0; i < input.size(); ++i) {
        ASSERT_NEAR(single->left[i], twice->left[i], 1e-6) << i;
    }
}

// ---- Bus layouts ---------------------------------------------------------------------------

TEST(ProcessorBusLayouts, MonoMainBusReadsLeftAsBothAndWritesOneChannel)
{
    const Signal stereoInput = musicSignal(1024, 48000.0);
    Signal doubled = stereoInput;
    doubled.right = doubled.left;
    const Settings s = instantCompressor(0.7, 0.3);

    ProcessorHarness stereo;
    ASSERT_TRUE(stereo.start(48000.0, kSample32));
    ASSERT_EQ(stereo.setState(s), kResultOk);
    auto reference = stereo.render<float>(doubled, 128);
    ASSERT_TRUE(reference);

    ProcessorHarness mono;
    ASSERT_EQ(mono->initialize(nullptr), kResultOk);
    SpeakerArrangement ins[1] = {SpeakerArr::kMono};
    SpeakerArrangement outs[1] = {SpeakerArr::kMono};
    ASSERT_EQ(mono->setBusArrangements(ins, 1, outs, 1), kResultTrue);
    ASSERT_TRUE(mono.resume(48000.0, kSample32));
    ASSERT_EQ(mono.setState(s), kResultOk);
    auto out = mono.render<float>(stereoInput, 128, {}, 1);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->left, reference->left);

    // A stereo buffer set no longer fits the mono layout.
    Buffers<float> wrong(2, -1, 16);
    wrong.fillOutput(7.0f);
    EXPECT_EQ(mono->process(wrong.data), kResultFalse);
    EXPECT_EQ(wrong.out[0][0], 7.0f);
}

// Every way a block's buses can be unusable: refused, nothing written, nothing published.
using BlockMutation = std::function<void(Buffers<float>&)>;

std::vector<std::pair<const char*, BlockMutation>> unusableBlocks()
{
    return {
        {"no input array", [](Buffers<float>& b) { b.data.inputs = nullptr; }},
        {"no output array", [](Buffers<float>& b) { b.data.outputs = nullptr; }},
        {"no input bus", [](Buffers<float>& b) { b.data.numInputs = 0; }},
        {"no output bus", [](Buffers<float>& b) { b.data.numOutputs = 0; }},
        {"two output buses", [](Buffers<float>& b) { b.data.numOutputs = 2; }},
        {"mono input on a stereo layout", [](Buffers<float>& b) { b.inputs[0].numChannels = 1; }},
        {"mono output on a stereo layout", [](Buffers<float>& b) { b.outputs[0].numChannels = 1; }},
        {"no input channel array", [](Buffers<float>& b) { b.inputs[0].channelBuffers32 = nullptr; }},
        {"no output channel array", [](Buffers<float>& b) { b.outputs[0].channelBuffers32 = nullptr; }},
        {"right input missing", [](Buffers<float>& b) { b.inPointers[1] = nullptr; }},
        {"left input missing",
         [](Buffers<float>& b) {
             b.inPointers[0] = nullptr;
             b.inputs[0].silenceFlags = 2;
         }},
        {"right output missing", [](Buffers<float>& b) { b.outPointers[1] = nullptr; }},
        {"unknown sample size", [](Buffers<float>& b) { b.data.symbolicSampleSize = 2; }},
        {"negative length", [](Buffers<float>& b) { b.data.numSamples = -1; }},
    };
}

// A block of 0.5 in every input sample, the output filled with 7 and odd silence flags, so that
// anything a refusal writes shows.
void fillForRefusal(Buffers<float>& b)
{
    std::fill(b.in[0].begin(), b.in[0].end(), 0.5f);
    std::fill(b.in[1].begin(), b.in[1].end(), 0.5f);
    b.fillOutput(7.0f);
    b.outputs[0].silenceFlags = 0x55;
}

// The block was refused with its output exactly as fillForRefusal left it.
void expectRefusedUntouched(ProcessorHarness& h, Buffers<float>& b, const std::string& name)
{
    EXPECT_EQ(h->process(b.data), kResultFalse) << name;
    for (const auto& channel : b.out) {
        for (float sample : channel)
            ASSERT_EQ(sample, 7.0f) << name;
    }
    EXPECT_EQ(b.outputs[0].silenceFlags, 0x55u) << name;
}

TEST(ProcessorBusLayouts, UnusableBlocksAreRefusedUntouched)
{
    for (const auto& [name, mutate] : unusableBlocks()) {
        ProcessorHarness h;
        ASSERT_TRUE(h.start(48000.0, kSample32));
        ASSERT_EQ(h.setState(plainGain(6.0)), kResultOk);
        ASSERT_TRUE(h.render<float>(constantSignal(16, 0.1, 0.1), 16));
        const Controls before = h->engine().controls();
        Buffers<float> b(2, -1, 32);
        fillForRefusal(b);
        hosting::ParameterChanges changes;
        changes.add(kRatio, 3, 0.9);
        b.data.inputParameterChanges = &changes;
        mutate(b);
        expectRefusedUntouched(h, b, name);
        EXPECT_EQ(h.state(), plainGain(6.0)) << name;
        EXPECT_EQ(h->engine().controls(), before) << name;
    }
}

// Settled exact bypass without automation takes its own short way to the copy: it refuses the
// same blocks, and a key bus that does not match the layout, with nothing written.
TEST(ProcessorBusLayouts, SettledBypassRefusesTheSameBlocks)
{
    auto cases = unusableBlocks();
    cases.emplace_back("key bus of the wrong width", [](Buffers<float>& b) { b.inputs[1].numChannels = 1; });
    cases.emplace_back("key bus without buffers", [](Buffers<float>& b) { b.keyPointers[0] = nullptr; });
    for (const auto& [name, mutate] : cases) {
        ProcessorHarness h;
        ASSERT_EQ(h->initialize(nullptr), kResultOk);
        ASSERT_EQ(h->activateBus(kAudio, kInput, 1, true), kResultTrue);
        ASSERT_TRUE(h.resume(48000.0, kSample32));
        Settings s = plainGain(6.0);
        s[kBypass] = 1.0;
        ASSERT_EQ(h.setState(s), kResultOk);
        ASSERT_TRUE(h.render<float>(constantSignal(256, 0.1, 0.1), 256)); // the cross-fade is over
        ASSERT_TRUE(h->bypassEngaged());
        Buffers<float> b(2, 2, 32);
        fillForRefusal(b);
        mutate(b);
        expectRefusedUntouched(h, b, name);
    }
}

TEST(ProcessorBusLayouts, MissingButFlaggedInputIsSilence)
{
    ProcessorHarness h;
    ASSERT_TRUE(h.start(48000.0, kSample32));
    Buffers<float> b(2, -1, 32);
    std::fill(b.in[0].begin(), b.in[0].end(), 0.5f);
    b.inPointers[1] = nullptr;
    b.inputs[0].silenceFlags = 2;
    ASSERT_EQ(h->process(b.data), kResultOk);
    EXPECT_EQ(b.out[0][5], 0.5f);
    EXPECT_EQ(b.out[1][5], 0.0f);
    EXPECT_EQ(b.outputs[0].silenceFlags, 2u);
}

TEST(ProcessorBusLayouts, ParameterOnlyCallsIgnoreTheBuses)
{
    ProcessorHarness h;
    ASSERT_TRUE(h.start(48000.0, kSample32));
    Buffers<float> b(2, -1, 32);
    b.data.numSamples = 0;
    b.data.inputs = nullptr;
    b.data.numOutputs = 3;
    b.data.symbolicSampleSize = 7;
    hosting::ParameterChanges changes;
    changes.add(kMix, 0, 0.25);
    b.data.inputParameterChanges = &changes;
    ASSERT_EQ(h->process(b.data), kResultOk);
    EXPECT_EQ(h.state().value()[kMix], 0.25);
}

struct KeyCase {
    const char* name;
    SpeakerArrangement keyLayout;
    int32 deliveredChannels; // -1: no second input bus
    bool active;
    tresult expected;
    bool keyed; // the key drove the detector
};

TEST(ProcessorBusLayouts, KeyDelivery)
{
    const std::vector<KeyCase> cases{
        {"stereo key", SpeakerArr::kStereo, 2, true, kResultOk, true},
        {"mono key", SpeakerArr::kMono, 1, true, kResultOk, true},
        {"key with no channels", SpeakerArr::kStereo, 0, true, kResultOk, false},
        {"no key bus supplied", SpeakerArr::kStereo, -1, true, kResultOk, false},
        {"mono buffers for a stereo key", SpeakerArr::kStereo, 1, true, kResultFalse, false},
        {"stereo buffers for a mono key", SpeakerArr::kMono, 2, true, kResultFalse, false},
        {"three channels", SpeakerArr::kStereo, 3, true, kResultFalse, false},
        {"wrong count on an inactive bus", SpeakerArr::kStereo, 1, false, kResultOk, false},
    };
    for (const KeyCase& c : cases) {
        ProcessorHarness h;
        ASSERT_EQ(h->initialize(nullptr), kResultOk);
        SpeakerArrangement ins[2] = {SpeakerArr::kStereo, c.keyLayout};
        SpeakerArrangement outs[1] = {SpeakerArr::kStereo};
        ASSERT_EQ(h->setBusArrangements(ins, 2, outs, 1), kResultTrue);
        ASSERT_EQ(h->activateBus(kAudio, kInput, 1, c.active), kResultTrue);
        ASSERT_TRUE(h.resume(48000.0, kSample32));
        Settings s = instantCompressor(0.5, 1.0); // -40 dB, 40:1
        s[kExternalKey] = 1.0;
        ASSERT_EQ(h.setState(s), kResultOk);

        Buffers<float> b(2, std::max(c.deliveredChannels, 0), 64);
        if (c.deliveredChannels < 0)
            b.data.numInputs = 1;
        if (c.deliveredChannels == 3)
            b.inputs[1].numChannels = 3;
        for (auto& channel : b.in)
            std::fill(channel.begin(), channel.end(), 0.25f);
        for (auto& channel : b.key)
            std::fill(channel.begin(), channel.end(), 1.0f);
        b.fillOutput(7.0f);
        EXPECT_EQ(h->process(b.data), c.expected) << c.name;
        if (c.expected != kResultOk) {
            EXPECT_EQ(b.out[0][0], 7.0f) << c.name;
            continue;
        }
        if (c.keyed) {
            EXPECT_LT(b.out[0].back(), 0.25f * 0.05f) << c.name;
        } else {
            EXPECT_EQ(b.out[0].back(), 0.25f) << c.name << ": no key, the input passes";
            EXPECT_EQ(b.out[1].back(), 0.25f) << c.name;
        }
    }
}

TEST(ProcessorBusLayouts, MonoKeyFeedsBothDetectorChannels)
{
    // A mono key reads its one channel as left and right: the same reduction as a stereo key
    // carrying that channel twice.
    auto run = [](SpeakerArrangement layout, int32 channels) {
        ProcessorHarness h;
        EXPECT_EQ(h->initialize(nullptr), kResultOk);
        SpeakerArrangement ins[2] = {SpeakerArr::kStereo, layout};
        SpeakerArrangement outs[1] = {SpeakerArr::kStereo};
        EXPECT_EQ(h->setBusArrangements(ins, 2, outs, 1), kResultTrue);
        EXPECT_EQ(h->activateBus(kAudio, kInput, 1, true), kResultTrue);
        EXPECT_TRUE(h.resume(48000.0, kSample64));
        Settings s = instantCompressor(0.6, 0.3);
        s[kExternalKey] = 1.0;
        EXPECT_EQ(h.setState(s), kResultOk);
        Buffers<double> b(2, channels, 256);
        const Signal key = musicSignal(256, 48000.0);
        for (auto& channel : b.in)
            std::fill(channel.begin(), channel.end(), 0.5);
        for (auto& channel : b.key)
            std::copy(key.left.begin(), key.left.end(), channel.begin());
        EXPECT_EQ(h->process(b.data), kResultOk);
        return b.out[0];
    };
    EXPECT_EQ(run(SpeakerArr::kMono, 1), run(SpeakerArr::kStereo, 2));
}

} // namespace
} // namespace olventra::test
