#include "processor_harness.h"

#include "processor/settings_hand_over.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace olventra::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Each published slot holds its own sequence number in every value, so a torn or stale read shows.
TEST(SettingsHandOver, ReaderSeesWholeSlotsInOrder)
{
    vst3::SettingsHandOver handOver;
    constexpr std::uint64_t last = 200000;
    std::atomic<bool> done{false};
    std::uint64_t torn = 0;
    std::uint64_t backwards = 0;
    std::uint64_t seen = 0;
    std::thread reader([&] {
        std::uint64_t previous = 0;
        for (;;) {
            const bool finished = done.load();
            const vst3::SettingsSlot& slot = handOver.take();
            for (double value : slot.values) {
                if (value != static_cast<double>(slot.sequence))
                    ++torn;
            }
            if (slot.sequence < previous)
                ++backwards;
            previous = slot.sequence;
            ++seen;
            if (finished) {
                EXPECT_EQ(slot.sequence, last) << "the newest slot must be visible after the writer stops";
                return;
            }
        }
    });
    for (std::uint64_t k = 1; k <= last; ++k) {
        Settings values;
        values.fill(static_cast<double>(k));
        handOver.publish(values, k);
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(torn, 0u);
    EXPECT_EQ(backwards, 0u);
    EXPECT_GT(seen, 0u);
}

TEST(SettingsHandOver, TakeWithoutPublicationKeepsTheSlot)
{
    vst3::SettingsHandOver handOver;
    EXPECT_EQ(handOver.take().sequence, 0u);
    handOver.publish(defaultSettings, 7);
    EXPECT_EQ(handOver.take().sequence, 7u);
    EXPECT_EQ(handOver.take().sequence, 7u);
    EXPECT_EQ(handOver.take().values, defaultSettings);
}

// The host thread sets states and reads them back while the audio thread renders with
// automation on Makeup and Bypass. Every state read back must be the one just set, except for
// the two automated parameters, which come from the audio thread.
TEST(ProcessorThreads, StateHandOverUnderLoad)
{
    ProcessorHarness h;
    ASSERT_TRUE(h.start(48000.0, kSample32));

    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> blocks{0};
    std::atomic<std::uint64_t> failedBlocks{0};
    std::thread audio([&] {
        constexpr int32 frames = 64;
        Buffers<float> b(2, -1, frames);
        const Signal music = musicSignal(frames, 48000.0);
        for (int32 i = 0; i < frames; ++i) {
            b.in[0][static_cast<std::size_t>(i)] = static_cast<float>(music.left[static_cast<std::size_t>(i)]);
            b.in[1][static_cast<std::size_t>(i)] = static_cast<float>(music.right[static_cast<std::size_t>(i)]);
        }
        hosting::ParameterChanges changes(4, 8);
        b.data.inputParameterChanges = &changes;
        std::uint64_t n = 0;
        while (!done.load(std::memory_order_relaxed)) {
            changes.clear();
            changes.add(kMakeup, static_cast<int32>(n % frames), (n % 100) / 100.0);
            if (n % 7 == 0)
                changes.add(kBypass, 3, (n / 7) % 2 == 0 ? 1.0 : 0.0);
            if (h->process(b.data) != kResultOk)
                failedBlocks.fetch_add(1);
            ++n;
            blocks.store(n, std::memory_order_relaxed);
        }
    });

    std::mt19937 random(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int mismatches = 0;
    int unreadable = 0;
    int bothKinds = 0; // reads answered by the audio thread's settings
    for (int k = 0; k < 600; ++k) {
        Settings set;
        for (double& value : set)
            value = unit(random);
        ASSERT_EQ(h.setState(set), kResultOk);
        if (k % 2 == 1) {
            // Let the audio thread take the state and publish its automation on top of it.
            const std::uint64_t from = blocks.load();
            while (blocks.load() < from + 2)
                std::this_thread::yield();
        }
        for (int read = 0; read < 3; ++read) {
            const std::optional<Settings> got = h.state();
            if (!got) {
                ++unreadable;
                continue;
            }
            for (int id = 0; id < parameterCount; ++id) {
                if (id == kMakeup || id == kBypass)
                    continue;
                if ((*got)[static_cast<std::size_t>(id)] != set[static_cast<std::size_t>(id)])
                    ++mismatches;
            }
            if ((*got)[kMakeup] != set[kMakeup])
                ++bothKinds;
        }
    }
    done.store(true);
    audio.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(unreadable, 0);
    EXPECT_EQ(failedBlocks.load(), 0u);
    EXPECT_GT(blocks.load(), 0u);
    EXPECT_GT(bothKinds, 0) << "the audio thread's settings were never reported";
}

} // namespace
} // namespace olventra::test
