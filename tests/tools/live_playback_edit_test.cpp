// Edits made on the UI thread while a file plays in real time reach the processor, as a DAW hands
// the editor's edits to its audio thread: the host's live playback drives the built bundle, and
// the test plays the editor's part through the component handler the host installed.
#include "host/live_playback.h"
#include "host/parameter_directory.h"
#include "host/render_extension.h"
#include "hosting/plugin_instance.h"
#include "hosting/plugin_module.h"
#include "sound_files.h"
#include "support/realtime_guard.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace olventra::test {
namespace {

namespace fs = std::filesystem;
using namespace Steinberg;
using namespace Steinberg::Vst;

const std::string bundle = OLVENTRA_BUNDLE_PATH;

constexpr int rate = 48000;
constexpr double seconds = 3.0;
constexpr long frames = static_cast<long>(seconds * rate);
constexpr double amplitude = 0.5; // -6.02 dBFS
constexpr double editAt = 1.5;    // seconds into the file

double toDecibels(double linear)
{
    return 20.0 * std::log10(linear);
}

// The audio thread's guard, armed from one block to the next; thread-local so that it is always
// disarmed on the thread that armed it.
thread_local std::optional<RealtimeGuard> betweenBlocks;

// Watches the playback's blocks on the audio thread: each block's output peak, and what the
// thread did from one block to the next (reading the file, taking queued edits, processing).
class BlockWatch final : public host::RenderExtension
{
public:
    static constexpr std::size_t maximumBlocks = 1024;
    struct Block {
        std::int64_t firstFrame = 0;
        double peak = 0.0;
    };

    void describeOptions(std::ostream&) const override {}
    bool parseOption(const std::vector<std::string>&, std::size_t&) override { return false; }
    bool enabled() const override { return watching.load(std::memory_order_acquire); }

    void afterBlock(host::RenderContext&, const ProcessData& data, std::int64_t firstFrame) override
    {
        if (betweenBlocks) {
            const RealtimeCounts counts = betweenBlocks->stop();
            betweenBlocks.reset();
            realtime.allocations += counts.allocations;
            realtime.deallocations += counts.deallocations;
            realtime.locks += counts.locks;
            realtime.waits += counts.waits;
        }
        const std::size_t index = count.load(std::memory_order_relaxed);
        if (index < maximumBlocks) {
            double peak = 0.0;
            for (int32 c = 0; c < data.outputs[0].numChannels; ++c) {
                for (int32 f = 0; f < data.numSamples; ++f)
                    peak = std::max(peak, std::abs(static_cast<double>(data.outputs[0].channelBuffers32[c][f])));
            }
            blocks[index] = {firstFrame, peak};
            framesDone.store(firstFrame + data.numSamples, std::memory_order_release);
            count.store(index + 1, std::memory_order_release);
        }
        betweenBlocks.emplace();
    }

    // Whatever follows the last block is set-up work, not the real-time path.
    void finish(host::RenderContext&) override { betweenBlocks.reset(); }

    void reset()
    {
        count = 0;
        framesDone = 0;
        realtime = {};
    }

    std::atomic<bool> watching{false};
    std::atomic<std::size_t> count{0};
    std::atomic<std::int64_t> framesDone{0};
    std::array<Block, maximumBlocks> blocks{};
    RealtimeCounts realtime; // read once the audio thread has ended
};

BlockWatch watch;
const host::RenderExtensionRegistration registration{watch};

struct EditCase {
    const char* name;
    std::vector<const char*> thresholds;  // one gesture's performEdits, in order (none: no edit)
    double expectedThreshold;             // dB, in the processor's state afterwards
    double leastReduction, mostReduction; // dB, of the output peak once the edit has settled
};

// Ratio 4 throughout. The -6 dBFS tone sits below a 0 dB threshold; its peaks 34 dB above -40 dB
// are turned down by at most three quarters of that (the detector follows less than the peaks).
const EditCase editCases[] = {
    {"ThresholdDownMidPlay", {"-40"}, -40.0, 23.5, 25.6},
    // A drag sends many values at once: the last one stays.
    {"DragEndsOnItsLastValue", {"-10", "-25", "-60", "-40"}, -40.0, 23.5, 25.6},
    {"NoEdit", {}, 0.0, -0.1, 0.1},
};

class LivePlaybackEdits : public ::testing::TestWithParam<EditCase>
{
public:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "olventra-live-edit-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        writeSound((dir / "tone.wav").string(), SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 2, frames,
                   [](long f, int) { return amplitude * std::sin(2.0 * M_PI * 1000.0 * f / rate); });
    }
    void TearDown() override
    {
        watch.watching = false;
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    fs::path dir;
};

template <typename Condition>
bool waitFor(Condition condition, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST_P(LivePlaybackEdits, TheProcessorTakesTheEditorsEditsWhilePlaying)
{
    const EditCase& c = GetParam();
    const auto module = hosting::PluginModule::load(bundle);
    hosting::PluginInstance plugin(*module);
    const host::ParameterDirectory parameters(*plugin.controller());
    const host::ParameterEntry& threshold = parameters.find("Threshold");
    const host::ParameterEntry& ratio = parameters.find("Ratio");
    const double ratioValue = parameters.toNormalized(ratio, "4");

    host::LivePlayback playback(plugin, dir / "tone.wav", {{ratio.id, ratioValue}});
    watch.reset();
    watch.watching = true;
    playback.start();

    ASSERT_TRUE(waitFor([&] { return watch.framesDone.load() >= static_cast<std::int64_t>(editAt * rate); },
                        std::chrono::seconds(20)));
    // No block that had started before this point can hold the edit.
    const std::int64_t editFrame = watch.framesDone.load();
    if (!c.thresholds.empty()) {
        // As the editor does it: the controller's own value, then the host is told.
        hosting::ComponentHandler& handler = plugin.handler();
        EXPECT_EQ(handler.beginEdit(threshold.id), kResultOk);
        for (const char* plain : c.thresholds) {
            const double value = parameters.toNormalized(threshold, plain);
            EXPECT_EQ(plugin.controller()->setParamNormalized(threshold.id, value), kResultOk);
            EXPECT_EQ(handler.performEdit(threshold.id, value), kResultOk);
        }
        EXPECT_EQ(handler.endEdit(threshold.id), kResultOk);
    }
    EXPECT_FALSE(playback.finished()) << "the edit must land mid-file";
    ASSERT_TRUE(waitFor([&] { return playback.finished(); }, std::chrono::seconds(20)));
    playback.stop();
    watch.watching = false;
    EXPECT_EQ(playback.droppedEdits(), 0u);

    const std::size_t count = watch.count.load();
    ASSERT_GE(count, static_cast<std::size_t>(frames / 512)) << "every block of the file was watched";
    const double inputDb = toDecibels(amplitude);
    std::optional<std::int64_t> firstReduced;
    double leastAfter = INFINITY, mostAfter = -INFINITY;
    for (std::size_t k = 0; k < count; ++k) {
        const BlockWatch::Block& block = watch.blocks[k];
        const double reduction = inputDb - toDecibels(block.peak);
        SCOPED_TRACE(testing::Message() << "block at frame " << block.firstFrame << ", reduction " << reduction);
        if (block.firstFrame < rate / 4 || block.firstFrame + 512 > frames)
            continue; // the tone's first cycles and the file's last, partly silent block
        if (block.firstFrame + 512 <= editFrame) {
            EXPECT_NEAR(reduction, 0.0, 0.1) << "before the edit the tone passes untouched";
            continue;
        }
        if (!firstReduced && reduction > 1.0)
            firstReduced = block.firstFrame;
        if (block.firstFrame >= editFrame + rate / 4) {
            leastAfter = std::min(leastAfter, reduction);
            mostAfter = std::max(mostAfter, reduction);
        }
    }
    EXPECT_GE(leastAfter, c.leastReduction);
    EXPECT_LE(mostAfter, c.mostReduction);
    if (!c.thresholds.empty()) {
        EXPECT_TRUE(firstReduced.has_value()) << "the edit never reached the processor";
        EXPECT_GE(firstReduced.value_or(editFrame), editFrame) << "no block before the edit is affected";
        EXPECT_LE(firstReduced.value_or(editFrame), editFrame + rate / 10) << "the edit applies within a few blocks";
    } else {
        EXPECT_FALSE(firstReduced.has_value());
    }

    if (realtimeCoverage().allocations && realtimeCoverage().locks && realtimeCoverage().waits) {
        EXPECT_TRUE(watch.realtime.clean()) << "between blocks the audio thread did " << watch.realtime;
    }

    // The processor's own state holds the edit: read through a fresh instance of the bundle.
    IPtr<MemoryStream> state = owned(new MemoryStream);
    ASSERT_EQ(plugin.component()->getState(state), kResultOk);
    state->seek(0, IBStream::kIBSeekSet, nullptr);
    hosting::PluginInstance reader(*module);
    ASSERT_EQ(reader.component()->setState(state), kResultOk);
    reader.transferStateToController();
    EXPECT_NEAR(parameters.toPlain(threshold, reader.controller()->getParamNormalized(threshold.id)),
                c.expectedThreshold, 1e-6);
    EXPECT_NEAR(reader.controller()->getParamNormalized(ratio.id), ratioValue, 1e-9);

    // Played to its end, nothing reads edits any more: they stay with the controller, none dropped.
    for (int k = 0; k < 4000; ++k)
        EXPECT_EQ(plugin.handler().performEdit(threshold.id, 0.5), kResultOk);
    EXPECT_EQ(playback.droppedEdits(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Edits, LivePlaybackEdits, ::testing::ValuesIn(editCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace olventra::test
