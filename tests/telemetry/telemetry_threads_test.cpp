// The telemetry path with real threads and the real clock: an audio thread renders in real time
// while the test thread plays the editor, ticking every 33 ms. The real-time guard that counts the
// audio thread's allocations and locks interposes Linux's calls; Windows runs the rest.

#include "platform/monotonic_clock.h"
#include "plugin_pair.h"
#include "telemetry/protocol.h"
#ifndef _WIN32
#include "support/realtime_guard.h"
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace telemetry_test;
using namespace Steinberg;
using namespace Steinberg::Vst;
namespace visual = olventra::vst3::visual;
using olventra::platform::monotonicMilliseconds;
#ifndef _WIN32
using olventra::test::RealtimeCounts;
using olventra::test::RealtimeGuard;
#endif
using Clock = std::chrono::steady_clock;

// Renders 256-frame blocks at the pace of 48 kHz audio until stopped, counting what the
// process calls themselves did.
class AudioThread
{
public:
    explicit AudioThread(PluginPair& pair) : pair(pair), thread([this] { run(); }) {}
    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

#ifndef _WIN32
    RealtimeCounts counts; // valid after stop()
#endif
    std::atomic<int> failures{0};

private:
    void run()
    {
        constexpr int32 frames = 256;
        const auto period = std::chrono::microseconds(frames * 1000000 / 48000);
        auto next = Clock::now();
        while (running) {
#ifndef _WIN32
            RealtimeGuard guard;
#endif
            if (!pair.process(frames, 0.5, 0.25))
                ++failures;
#ifndef _WIN32
            const RealtimeCounts block = guard.stop();
            counts.allocations += block.allocations;
            counts.deallocations += block.deallocations;
            counts.locks += block.locks;
            counts.waits += block.waits;
#endif
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    PluginPair& pair;
    std::atomic<bool> running{true};
    std::thread thread;
};

struct Shown {
    std::int64_t polledAt;
    visual::Packet packet;
};

class TelemetryThreads : public ::testing::TestWithParam<bool>
{
protected:
    void TearDown() override { pair.shutDown(); }

    // Editor ticks for `duration`, 33 ms apart; the packets that made the editor repaint.
    std::vector<Shown> watch(std::chrono::milliseconds duration)
    {
        std::vector<Shown> result;
        const auto end = Clock::now() + duration;
        auto next = Clock::now();
        while (Clock::now() < end) {
            next += std::chrono::milliseconds(33);
            std::this_thread::sleep_until(next);
            if (pair.tick(true))
                result.push_back({monotonicMilliseconds(), pair.packet});
        }
        return result;
    }

    int publishAttempts() const { return pair.exchange->sentBlocks.load() + pair.exchange->refusedLocks.load(); }

    PluginPair pair;
};

TEST_P(TelemetryThreads, PacketsFlowWhileWatchedAndStopWhenInterestEnds)
{
    const bool queue = GetParam();
    ASSERT_TRUE(pair.start(queue));
    olventra::Settings settings = olventra::defaultSettings;
    settings[olventra::kExternalKey] = 1.0;
    ASSERT_TRUE(pair.setSettings(settings));
    AudioThread audio(pair);

    const std::int64_t periodStart = monotonicMilliseconds();
    const auto shown = watch(std::chrono::milliseconds(1500));
    ASSERT_GE(shown.size(), 20u) << "about 45 ticks with 30 packets a second of audio";
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const visual::Packet& packet = shown[i].packet;
        EXPECT_GE(packet.stamp, periodStart) << "a packet from before this interest period";
        EXPECT_LE(packet.stamp, shown[i].polledAt);
        EXPECT_GE(packet.stamp, shown[i].polledAt - 1300);
        EXPECT_EQ(packet.keyed, 1);
        EXPECT_EQ(packet.engaged, 1);
        if (i > 0) {
            EXPECT_GT(packet.sequence, shown[i - 1].packet.sequence);
        }
    }
    EXPECT_EQ(shown.back().packet.bins[191].inHigh, 0.5f);
    EXPECT_EQ(shown.back().packet.bins[191].keyHigh, 0.25f);
    if (queue)
        EXPECT_GT(pair.exchange->sentBlocks.load(), 20);
    else
        EXPECT_GE(pair.answers(), 20u);

    // Withdrawn: at most the block already running may still publish.
    ASSERT_FALSE(pair.tick(false));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const int attempts = publishAttempts();
    const std::size_t answered = pair.answers();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(publishAttempts(), attempts);
    EXPECT_EQ(pair.answers(), answered);

    // Watched again, then left to lapse: no request for 1500 ms ends capture as well. Only the
    // queue shows it; answers need requests anyway.
    ASSERT_FALSE(watch(std::chrono::milliseconds(500)).empty());
    if (queue) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1600));
        const int lapsed = publishAttempts();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(publishAttempts(), lapsed);
    }

    audio.stop();
    EXPECT_EQ(audio.failures.load(), 0);
#ifndef _WIN32
    EXPECT_TRUE(audio.counts.clean()) << audio.counts;
#endif
}

INSTANTIATE_TEST_SUITE_P(Transport, TelemetryThreads, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "queue" : "messages"); });

#ifndef _WIN32
TEST(TelemetryThreadsCoverage, GuardSeesWhatItClaims)
{
    const auto coverage = olventra::test::realtimeCoverage();
    EXPECT_TRUE(coverage.allocations);
    EXPECT_TRUE(coverage.locks);
}
#endif

} // namespace
