// The graph's data over the whole chain: processors rendering, the host delivering queue blocks,
// controllers answering requests, two editors ticking. All on one thread with one settable clock,
// which moves while a tick runs, as the audio thread keeps rendering during it.

#include "plugin_pair.h"
#include "transport_fixture.h"

#include "editor/editor_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace telemetry_test;
using namespace Steinberg;
using olventra::vst3::Controller;
using olventra::vst3::EditorCore;
using olventra::vst3::WindowServices;

// The X view's answers, with a hook into the visibility check: it runs between the tick's start
// and its poll (a round trip to the X server in the real view).
class TickWindow : public WindowServices
{
public:
    std::function<void()> whileChecking;

    bool visible() override
    {
        if (whileChecking)
            whileChecking();
        return true;
    }
    bool animationsOn() override { return true; }
    void invalidate() override {}
    bool hasFrame() override { return false; }
    void requestResize(std::int32_t, std::int32_t) override {}
};

// One plug-in instance with its editor open. The audio thread is simulated by `catchUp`, which
// renders whatever audio the clock says is due.
struct Instance {
    PluginPair pair;
    TickWindow window;
    std::unique_ptr<EditorCore> editor;
    std::int64_t audioStart = 0;
    std::int64_t framesRendered = 0;
    double level = 0.5;

    bool open(bool withQueue)
    {
        if (!pair.start(withQueue))
            return false;
        audioStart = fakeNow.load();
        editor = std::make_unique<EditorCore>(pair.controller.get(), pair.controller->slots, &Controller::poll, window,
                                              nullptr);
        return true;
    }

    void catchUp()
    {
        const auto due =
            static_cast<std::int64_t>(std::floor(double(fakeNow.load() - audioStart) * pair.sampleRate / 1000.0));
        while (framesRendered < due) {
            const auto frames = static_cast<int32>(std::min<std::int64_t>(256, due - framesRendered));
            ASSERT_TRUE(pair.process(frames, level));
            framesRendered += frames;
        }
    }
};

class EditorTelemetryChain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fakeNow = 7000000;
        olventra::platform::setClockForTesting(fakeClock);
    }
    void TearDown() override
    {
        for (Instance& instance : instances) {
            instance.editor.reset();
            instance.pair.shutDown();
        }
        olventra::platform::setClockForTesting(nullptr);
    }

    Instance instances[2];
};

TEST_F(EditorTelemetryChain, GraphNeverGoesBlankWhilePacketsFlow)
{
    // One instance has only the message path, the other the host's queue as well.
    ASSERT_TRUE(instances[0].open(false));
    ASSERT_TRUE(instances[1].open(true));

    // How far the clock moves before the poll and while the request is in flight, varied from
    // tick to tick so that packets are stamped before, at and after each moment of the tick.
    int step = 0;
    const auto nextDelay = [&step] { return static_cast<std::int64_t>((step++ * 7) % 5); };
    for (Instance& instance : instances) {
        instance.window.whileChecking = [&instance, &nextDelay] {
            fakeNow += nextDelay();
            instance.catchUp();
        };
        const auto deliverRequest = instance.pair.toProcessor->forward;
        instance.pair.toProcessor->forward = [&instance, &nextDelay, deliverRequest](Vst::IMessage* message) {
            fakeNow += nextDelay();
            instance.catchUp();
            return deliverRequest(message);
        };
    }

    constexpr int ticks = 30 * 1000 / 33; // 30 s of the editors' timer
    int flowingFrom[2] = {-1, -1};
    std::vector<int> blank[2];
    const std::int64_t start = fakeNow.load();
    for (int tick = 0; tick < ticks; ++tick) {
        const std::int64_t due = start + std::int64_t(tick) * 33;
        if (fakeNow.load() < due)
            fakeNow = due;
        for (int k = 0; k < 2; ++k) {
            Instance& instance = instances[k];
            instance.level = 0.25 + 0.5 * double(tick % 40) / 40.0;
            instance.catchUp();
            instance.pair.exchange->deliver();
            instance.editor->tick();
            if (instance.editor->telemetry().packetValid && flowingFrom[k] < 0)
                flowingFrom[k] = tick;
            if (flowingFrom[k] >= 0 && !instance.editor->telemetry().packetValid)
                blank[k].push_back(tick);
        }
    }
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_GE(flowingFrom[k], 0);
        EXPECT_LE(flowingFrom[k], 3) << "packets flow from the first ticks on";
        EXPECT_TRUE(blank[k].empty()) << blank[k].size() << " ticks showed \"Waiting for audio\", the first at tick "
                                      << (blank[k].empty() ? -1 : blank[k].front());
    }
    EXPECT_GT(instances[1].pair.exchange->sentBlocks.load(), 0) << "the queue carried packets too";
}

} // namespace
