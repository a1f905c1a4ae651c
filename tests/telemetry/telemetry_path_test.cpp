// The whole telemetry path on one thread: the processor renders, the host delivers, the
// controller polls at editor ticks. The clock follows the audio, so every step is repeatable.

#include "plugin_pair.h"
#include "transport_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace telemetry_test;
using namespace Steinberg;
using namespace Steinberg::Vst;
namespace visual = olventra::vst3::visual;
using olventra::Settings;

// The packet is copied after each tick whether or not it is new; only a tick with repaint set
// counts as having shown one.
struct Tick {
    bool repaint;
    visual::Packet packet;
};

class TelemetryPath : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must equal audioStart, because render() sets the clock to audioStart plus the time
        // rendered and would otherwise make it jump at the first block.
        fakeNow = 5000000;
        olventra::platform::setClockForTesting(fakeClock);
    }
    void TearDown() override
    {
        // Shuts the pair down while the fake clock is still in place, so that nothing in the
        // shutdown sees the time change to another clock.
        pair.shutDown();
        olventra::platform::setClockForTesting(nullptr);
    }

    // Renders `ms` of audio in blocks of at most 256 frames, moving the clock with it.
    void render(double ms, double level, double keyLevel = 0.0, bool keyBus = true)
    {
        // 33 ms at 48 kHz is 1584 frames, rendered as six blocks of 256 and one of 48.
        const auto total = static_cast<std::int64_t>(std::llround(ms * pair.sampleRate / 1000.0));
        for (std::int64_t done = 0; done < total;) {
            const auto frames = static_cast<int32>(std::min<std::int64_t>(256, total - done));
            // A failed ASSERT returns from render() only, and the test that called it carries on.
            ASSERT_TRUE(pair.process(frames, level, keyLevel, keyBus));
            done += frames;
            framesRendered += frames;
            // The clock moves after the block, so during process() it still shows the time at
            // which the block began. Computing from the total keeps truncation from adding up.
            fakeNow = audioStart + static_cast<std::int64_t>(double(framesRendered) * 1000.0 / pair.sampleRate);
        }
    }

    // `count` editor ticks 33 ms apart with audio rendered between them.
    std::vector<Tick> ticks(int count, double level, double keyLevel = 0.0, bool interest = true, bool keyBus = true)
    {
        std::vector<Tick> result;
        for (int i = 0; i < count; ++i) {
            // Audio comes before the tick, so each tick can pick up what was just rendered.
            render(33.0, level, keyLevel, keyBus);
            const bool repaint = pair.tick(interest);
            result.push_back({repaint, pair.packet});
        }
        return result;
    }

    // Keeps only the packets that made the editor repaint, in tick order.
    static std::vector<visual::Packet> shown(const std::vector<Tick>& ticks)
    {
        std::vector<visual::Packet> packets;
        for (const Tick& tick : ticks)
            if (tick.repaint)
                packets.push_back(tick.packet);
        return packets;
    }

    // The highest input peak in the whole packet, used to find bins left over from louder audio.
    static float loudest(const visual::Packet& packet)
    {
        float high = 0.0f;
        for (const visual::Bin& bin : packet.bins)
            high = std::max(high, bin.inHigh);
        return high;
    }

    // The fallback value of each request the processor received, in order. A request without the
    // attribute gives -1, which matches neither 0 nor 1 and so fails the comparisons.
    std::vector<std::int64_t> requestedFallbacks() const
    {
        std::vector<std::int64_t> values;
        for (const Recorded& r : pair.toProcessor->received)
            if (r.id == visual::ask)
                values.push_back(r.integer("fallback").value_or(-1));
        return values;
    }

    PluginPair pair;
    std::int64_t audioStart = 5000000;
    std::int64_t framesRendered = 0;
};

// The parameter is true when the host offers the exchange queue and false when messages are the
// only route.
class BothPaths : public TelemetryPath, public ::testing::WithParamInterface<bool>
{};

TEST_P(BothPaths, PacketsArriveInRisingSequenceAndShowTheAudio)
{
    const bool queue = GetParam();
    ASSERT_TRUE(pair.start(queue));
    const auto result = ticks(60, 0.5);
    const auto packets = shown(result);
    // Not one packet per tick: 60 ticks render 95040 frames, and at 1600 frames a packet that is
    // 59.4 packets, so some tick finds nothing new.
    ASSERT_GE(packets.size(), 50u);
    for (std::size_t i = 1; i < packets.size(); ++i)
        EXPECT_GT(packets[i].sequence, packets[i - 1].sequence);
    const visual::Packet& last = packets.back();
    // Index 191 is the newest bin.
    EXPECT_EQ(last.bins[191].inHigh, 0.5f);
    EXPECT_EQ(last.bins[191].inLow, -0.5f);
    EXPECT_GT(last.bins[191].outHigh, 0.0f);
    EXPECT_EQ(last.engaged, 1);
    EXPECT_EQ(last.keyed, 0);
    EXPECT_EQ(last.idle, 0);
    // The newest packet may be at most one tick interval old.
    EXPECT_LE(fakeNow - last.stamp, 33);

    const auto fallbacks = requestedFallbacks();
    // Every tick sends one request, so the list also shows when the controller changed its mind
    // about needing messages.
    ASSERT_EQ(fallbacks.size(), 60u);
    EXPECT_EQ(fallbacks.front(), 1) << "an interest period starts with messages";
    if (queue) {
        EXPECT_GT(pair.exchange->sentBlocks.load(), 50);
        EXPECT_EQ(fallbacks.back(), 0) << "blocks flow, messages are not needed";
    } else {
        EXPECT_EQ(pair.exchange->opens, 0);
        for (std::int64_t fallback : fallbacks)
            EXPECT_EQ(fallback, 1);
        EXPECT_GE(pair.answers(), 50u);
    }
}

INSTANTIATE_TEST_SUITE_P(Transport, BothPaths, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "queue" : "messages"); });

// The parameter is the process mode handed to the processor at setup.
class NotRealtime : public TelemetryPath, public ::testing::WithParamInterface<int32>
{};

// The queue is offered and the editor keeps asking, so the process mode is what holds capture
// back. Both routes are checked, since silence on one could hide traffic on the other.
TEST_P(NotRealtime, RenderingNeverCaptures)
{
    ASSERT_TRUE(pair.start(true, 48000.0, GetParam()));
    const auto result = ticks(30, 0.5);
    EXPECT_TRUE(shown(result).empty());
    EXPECT_EQ(pair.exchange->sentBlocks.load(), 0);
    EXPECT_EQ(pair.answers(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, NotRealtime, ::testing::Values(int32(kOffline), int32(kPrefetch)),
                         [](const auto& info) { return std::string(info.param == kOffline ? "offline" : "prefetch"); });

// externalKey is the setting's value and keyBus tells whether the host delivers the key input;
// keyed and keyHigh are what the packet must then say.
struct KeyCase {
    const char* name;
    double externalKey;
    bool keyBus;
    unsigned char keyed;
    float keyHigh;
};

class KeyRule : public TelemetryPath, public ::testing::WithParamInterface<KeyCase>
{};

TEST_P(KeyRule, KeyIsReportedOnlyWhenSwitchedOnAndDelivered)
{
    const KeyCase c = GetParam();
    ASSERT_TRUE(pair.start(true));
    // Starts from the defaults so that the external key is the only setting that differs.
    Settings settings = olventra::defaultSettings;
    settings[olventra::kExternalKey] = c.externalKey;
    ASSERT_TRUE(pair.setSettings(settings));
    const auto packets = shown(ticks(20, 0.5, 0.25, true, c.keyBus));
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets.back().keyed, c.keyed);
    EXPECT_EQ(packets.back().bins[191].keyHigh, c.keyHigh);
}

// The switch turns on at 0.5: 0.49 still counts as off. The expected 0.25 is the key level passed
// to ticks(), and a key that is on but not routed reports nothing.
INSTANTIATE_TEST_SUITE_P(Cases, KeyRule,
                         ::testing::Values(KeyCase{"onAndDelivered", 1.0, true, 1, 0.25f},
                                           KeyCase{"justOn", 0.5, true, 1, 0.25f}, KeyCase{"off", 0.0, true, 0, 0.0f},
                                           KeyCase{"justBelowOn", 0.49, true, 0, 0.0f},
                                           KeyCase{"onButNotRouted", 1.0, false, 0, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The bypass is set before any audio is rendered, so no bin in the packet stems from an engaged
// stretch.
TEST_F(TelemetryPath, BypassShowsOnlyTheInputAndSaysNotEngaged)
{
    ASSERT_TRUE(pair.start(true));
    Settings settings = olventra::defaultSettings;
    settings[olventra::kBypass] = 1.0;
    ASSERT_TRUE(pair.setSettings(settings));
    const auto packets = shown(ticks(40, 0.5));
    ASSERT_FALSE(packets.empty());
    const visual::Packet& last = packets.back();
    EXPECT_EQ(last.engaged, 0);
    EXPECT_EQ(last.bins[191].inHigh, 0.5f);
    EXPECT_EQ(last.bins[191].outHigh, 0.0f);
    EXPECT_EQ(last.bins[191].reduction, 0.0f);
}

TEST_F(TelemetryPath, WithdrawnInterestStopsCaptureAndTheNextPeriodStartsEmpty)
{
    ASSERT_TRUE(pair.start(true));
    ASSERT_FALSE(shown(ticks(20, 0.9)).empty());
    pair.tick(false);
    pair.exchange->deliver();
    const int sent = pair.exchange->sentBlocks.load();
    // Half a second covers about 15 packet periods, so capture that was still running would raise
    // the count.
    render(500.0, 0.9);
    EXPECT_EQ(pair.exchange->sentBlocks.load(), sent) << "nobody is watching";

    // The new period is much quieter than the old one, so a single leftover bin at 0.9 would push
    // the loudest value over 0.1. Several tests below use the same contrast.
    const auto packets = shown(ticks(20, 0.1));
    ASSERT_FALSE(packets.empty());
    for (const visual::Packet& packet : packets)
        EXPECT_LE(loudest(packet), 0.1f) << "a bin of the earlier period leaked into sequence " << packet.sequence;
}

TEST_F(TelemetryPath, LapsedInterestStopsCaptureAndTheNextRequestOpensANewStream)
{
    ASSERT_TRUE(pair.start(true));
    ASSERT_FALSE(shown(ticks(10, 0.9)).empty());
    // Adds refused locks to sent blocks, because nothing ticks during the long renders and a full
    // queue may turn blocks away. Either one proves that capture is still running.
    const auto attempts = [&] { return pair.exchange->sentBlocks.load() + pair.exchange->refusedLocks.load(); };
    const int before = attempts();
    // No ticks happen here, so the last request ages by 1400 ms and stays within its 1500 ms. The
    // 200 ms that follow bring it to 1600 ms and past the limit.
    render(1400.0, 0.9);
    EXPECT_GT(attempts(), before) << "capture goes on while the last request holds";
    render(200.0, 0.9); // more than 1500 ms without a request
    const int lapsed = attempts();
    render(500.0, 0.9);
    EXPECT_EQ(attempts(), lapsed) << "nobody asked for 1500 ms";

    const auto packets = shown(ticks(20, 0.1));
    ASSERT_FALSE(packets.empty());
    for (const visual::Packet& packet : packets)
        EXPECT_LE(loudest(packet), 0.1f) << "the new stream must start with an empty history";
}

TEST_F(TelemetryPath, SequenceContinuesAcrossNewSetupAndOldBinsAreGone)
{
    ASSERT_TRUE(pair.start(true));
    const auto first = shown(ticks(20, 0.9));
    ASSERT_FALSE(first.empty());
    pair.stop();
    ASSERT_TRUE(pair.resume(44100.0));
    const auto second = shown(ticks(20, 0.1));
    ASSERT_FALSE(second.empty());
    // The numbers must keep rising across the restart, so that the first packet after it still
    // counts as newer than those already shown.
    EXPECT_GT(second.front().sequence, first.back().sequence);
    for (const visual::Packet& packet : second)
        EXPECT_LE(loudest(packet), 0.1f);
}

TEST_F(TelemetryPath, QueueOpensOnActivationAndClosesOnDeactivation)
{
    ASSERT_TRUE(pair.start(true));
    EXPECT_EQ(pair.exchange->opens, 1);
    // The cast picks the interface pointer the queue was opened with; with several base
    // interfaces, the object's own address may differ from it.
    EXPECT_EQ(pair.exchange->openedFor, static_cast<IAudioProcessor*>(pair.processor.get()));
    EXPECT_EQ(pair.exchange->requestedSize, 5408u);
    EXPECT_EQ(pair.exchange->requestedBlocks, 3u);
    EXPECT_EQ(pair.exchange->requestedAlignment, 32u);
    EXPECT_EQ(pair.exchange->context, 0x4F4C5656u);
    // Gives the controller time to see blocks arrive and stop asking for messages, so the return
    // to 1 after the stop is a real change.
    ticks(10, 0.5);
    EXPECT_EQ(requestedFallbacks().back(), 0);

    pair.stop();
    EXPECT_EQ(pair.exchange->closes, 1);
    EXPECT_FALSE(pair.exchange->open);
    // Requests go out at ticks, so one more is needed before the controller's new choice can be
    // seen.
    pair.tick(true);
    EXPECT_EQ(requestedFallbacks().back(), 1) << "the controller heard that the queue closed";

    ASSERT_TRUE(pair.resume(48000.0));
    EXPECT_EQ(pair.exchange->opens, 2);
}

// Goes through the set-up steps by hand instead of pair.start(), so that no peer is ever
// connected. The exchange is still offered by the host, which leaves the missing peer as the
// reason for not opening a queue.
TEST_F(TelemetryPath, NoQueueWithoutAPeerAtActivation)
{
    pair.host->exchange = pair.exchange;
    ASSERT_EQ(pair.processor->initialize(pair.host), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, PluginPair::maxBlock, 48000.0};
    ASSERT_EQ(pair.processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(pair.processor->setActive(true), kResultOk);
    EXPECT_EQ(pair.exchange->opens, 0);
    pair.processor->setActive(false);
    // Deactivation must not close a queue that was never opened.
    EXPECT_EQ(pair.exchange->closes, 0);
}

TEST_F(TelemetryPath, FailedQueueLeavesTheMessagePath)
{
    // Has to be set before start(), since activation is when the queue is opened.
    pair.exchange->failOpen = true;
    ASSERT_TRUE(pair.start(true));
    EXPECT_FALSE(pair.exchange->open);
    EXPECT_GE(shown(ticks(30, 0.5)).size(), 20u);
    EXPECT_GT(pair.answers(), 0u);
}

TEST_F(TelemetryPath, DisconnectClosesTheQueueAndForgetsTheTickets)
{
    ASSERT_TRUE(pair.start(true));
    ticks(5, 0.5);
    // A peer that was never connected: the processor must refuse it and keep the real connection
    // and its queue.
    IPtr<Peer> stranger = owned(new Peer);
    EXPECT_EQ(pair.processor->disconnect(stranger), kResultFalse);
    EXPECT_EQ(pair.exchange->closes, 0);

    ASSERT_EQ(pair.processor->disconnect(pair.toController), kResultOk);
    EXPECT_EQ(pair.exchange->closes, 1);
    const int sent = pair.exchange->sentBlocks.load();
    // About three packet periods, enough for a stream that was still alive to send a block.
    render(100.0, 0.5);
    EXPECT_EQ(pair.exchange->sentBlocks.load(), sent) << "the stream ended with the connection";

    // A reconnected controller starts its tickets at 1 again.
    ASSERT_EQ(pair.processor->connect(pair.toController), kResultOk);
    // The ticks above have already sent requests to this processor, so accepting ticket 1 again
    // shows that the disconnect cleared what it remembered of them.
    auto request = makeMessage(
        visual::ask,
        {{visual::attribute::interest, 1}, {visual::attribute::ticket, 1}, {visual::attribute::fallback, 0}});
    EXPECT_EQ(pair.processor->notify(request), kResultOk);
}

TEST_F(TelemetryPath, OtherMessagesGoToTheBaseClass)
{
    ASSERT_TRUE(pair.start(false));
    EXPECT_EQ(pair.processor->notify(makeMessage("Something.Else", {})), kResultFalse);
    EXPECT_EQ(pair.processor->notify(nullptr), kInvalidArgument);
    // The id is a known one, but interest is 3 where the other requests use 0 or 1, and the
    // fallback is absent. It is rejected as an invalid argument, unlike an unknown id, which gets
    // kResultFalse.
    auto malformed = makeMessage(visual::ask, {{visual::attribute::interest, 3}, {visual::attribute::ticket, 1}});
    EXPECT_EQ(pair.processor->notify(malformed), kInvalidArgument);
}

TEST_F(TelemetryPath, ProcessingRestartClearsTheHistory)
{
    ASSERT_TRUE(pair.start(true));
    ASSERT_FALSE(shown(ticks(20, 0.9)).empty());
    // Processing is switched off and on without deactivating the processor, so this restart alone
    // has to empty the history.
    pair.processor->setProcessing(false);
    pair.processor->setProcessing(true);
    const auto packets = shown(ticks(10, 0.1));
    ASSERT_FALSE(packets.empty());
    for (const visual::Packet& packet : packets)
        EXPECT_LE(loudest(packet), 0.1f);
}

} // namespace
