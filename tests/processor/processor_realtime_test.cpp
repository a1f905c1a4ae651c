#include "processor_harness.h"

#include "support/realtime_guard.h"

#include <gtest/gtest.h>

#include <cmath>

namespace olventra::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

void* volatile sink = nullptr;

TEST(ProcessorRealtime, GuardIsLiveInThisExecutable)
{
    RealtimeGuard guard;
    auto* canary = new int(1);
    sink = canary;
    delete canary;
    EXPECT_GE(guard.stop().allocations, 1u);
}

// Many blocks of every kind, each process call under the guard: ramps on every parameter,
// bypass and key toggles, state hand-overs, parameter-only calls, both sample sizes, a key bus
// and refused blocks. The audio thread must neither allocate nor lock nor wait.
TEST(ProcessorRealtime, ProcessAllocatesNothingAndTakesNoLock)
{
    ProcessorHarness h;
    ASSERT_EQ(h->initialize(nullptr), kResultOk);
    ASSERT_EQ(h->activateBus(kAudio, kInput, 1, true), kResultTrue);

    constexpr int32 frames = 256;
    Buffers<float> single(2, 2, frames);
    Buffers<double> twice(2, 2, frames);
    const Signal music = musicSignal(frames, 48000.0);
    for (int32 i = 0; i < frames; ++i) {
        const auto at = static_cast<std::size_t>(i);
        single.in[0][at] = static_cast<float>(music.left[at]);
        single.in[1][at] = static_cast<float>(music.right[at]);
        single.key[0][at] = single.key[1][at] = static_cast<float>(music.right[at]);
        twice.in[0][at] = music.left[at];
        twice.in[1][at] = music.right[at];
        twice.key[0][at] = twice.key[1][at] = music.left[at];
    }
    hosting::ParameterChanges changes(16, 64);
    single.data.inputParameterChanges = &changes;
    twice.data.inputParameterChanges = &changes;

    // State streams prepared up front; setState runs on the host side, outside the guard.
    Settings stateA = instantCompressor(0.6, 0.4);
    stateA[kKeyLowCut] = 0.2;
    Settings stateB = plainGain(3.0);
    stateB[kStyle] = 1.0;
    stateB[kBypass] = 1.0;

    RealtimeCounts total;
    auto guarded = [&](auto&& call) {
        RealtimeGuard guard;
        const tresult result = call();
        const RealtimeCounts counts = guard.stop();
        total.allocations += counts.allocations;
        total.deallocations += counts.deallocations;
        total.locks += counts.locks;
        total.waits += counts.waits;
        return result;
    };

    for (const double rate : {44100.0, 96000.0}) {
        ASSERT_TRUE(h.resume(rate, kSample64));
        for (int block = 0; block < 400; ++block) {
            changes.clear();
            const double phase = 0.5 + 0.5 * std::sin(block * 0.37);
            for (int32 id = 0; id < parameterCount; ++id) {
                if ((block + id) % 3 == 0) {
                    changes.add(static_cast<ParamID>(id), (block * 7 + id * 13) % frames, phase);
                    changes.add(static_cast<ParamID>(id), frames - 1 - id, 1.0 - phase);
                }
            }
            if (block % 5 == 0)
                changes.add(kBypass, block % frames, (block / 5) % 2 == 0 ? 1.0 : 0.0);
            if (block % 37 == 0) {
                ASSERT_EQ(h.setState(block % 74 == 0 ? stateA : stateB), kResultOk);
            }
            if (block % 50 == 0) {
                ASSERT_EQ(guarded([&] { return h->setProcessing(true); }), kResultOk);
            }
            if (block % 11 == 0) {
                ProcessData flush;
                flush.inputParameterChanges = &changes;
                ASSERT_EQ(guarded([&] { return h->process(flush); }), kResultOk);
                continue;
            }
            if (block % 23 == 0) {
                twice.inputs[1].numChannels = 1; // wrong key count: refused, still no allocation
                ASSERT_EQ(guarded([&] { return h->process(twice.data); }), kResultFalse);
                twice.inputs[1].numChannels = 2;
            }
            if (block % 2 == 0) {
                ASSERT_EQ(guarded([&] { return h->process(twice.data); }), kResultOk) << block;
            } else {
                ASSERT_EQ(guarded([&] { return h->process(single.data); }), kResultOk) << block;
            }
        }
        ASSERT_TRUE(h.stop());
    }
    EXPECT_TRUE(total.clean()) << total;
}

} // namespace
} // namespace olventra::test
