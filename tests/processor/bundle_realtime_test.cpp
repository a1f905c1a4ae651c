// The built bundle, loaded through its entry points, renders without allocating or locking: the
// guard's replacements in this executable also catch the plug-in's own calls.
#include "hosting/audio_buffers.h"
#include "hosting/parameter_changes.h"
#include "hosting/plugin_instance.h"
#include "hosting/plugin_module.h"
#include "support/realtime_guard.h"

#include <gtest/gtest.h>

#include <cmath>

namespace olventra::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

TEST(BundleRealtime, GuardSeesThePluginsOwnAllocations)
{
    auto module = hosting::PluginModule::load(OLVENTRA_BUNDLE_PATH);
    const auto effect = module->findClass(kVstAudioEffectClass);
    ASSERT_TRUE(effect);
    FUnknown* created = nullptr;
    RealtimeCounts counts;
    {
        RealtimeGuard guard;
        module->factory()->createInstance(effect->toTUID(), FUnknown::iid, reinterpret_cast<void**>(&created));
        counts = guard.stop();
    }
    ASSERT_NE(created, nullptr);
    created->release();
    EXPECT_GE(counts.allocations, 1u) << "creating the processor inside the plug-in must be seen";
}

TEST(BundleRealtime, ProcessThroughTheBundleAllocatesNothingAndTakesNoLock)
{
    auto module = hosting::PluginModule::load(OLVENTRA_BUNDLE_PATH);
    for (const int32 sampleSize : {kSample32, kSample64}) {
        hosting::PluginInstance plugin(*module);
        ASSERT_EQ(plugin.component()->activateBus(kAudio, kInput, 1, true), kResultTrue);
        constexpr int32 frames = 128;
        plugin.setupProcessing(48000.0, frames, sampleSize, kRealtime);
        plugin.setActive(true);
        plugin.setProcessing(true);
        hosting::AudioBuffers buffers({2, 2}, {2}, frames, sampleSize);
        for (int32 i = 0; i < frames; ++i) {
            const double x = 0.8 * std::sin(i * 0.05);
            for (int32 c = 0; c < 2; ++c) {
                buffers.setSample(kInput, 0, c, i, x);
                buffers.setSample(kInput, 1, c, i, 0.5 * x);
            }
        }
        hosting::ParameterChanges changes(16, 16);
        ProcessData data;
        data.processMode = kRealtime;
        data.inputParameterChanges = &changes;
        buffers.attach(data, frames);

        RealtimeCounts total;
        for (int block = 0; block < 300; ++block) {
            changes.clear();
            changes.add(0, block % frames, 0.5 + 0.4 * std::sin(block * 0.3));
            changes.add(1, 5, 0.3);
            if (block % 10 == 0)
                changes.add(9, 17, (block / 10) % 2 == 0 ? 1.0 : 0.0);
            if (block % 25 == 0)
                changes.add(8, 0, (block / 25) % 2 == 0 ? 1.0 : 0.0);
            RealtimeGuard guard;
            const tresult result = plugin.processor()->process(data);
            const RealtimeCounts counts = guard.stop();
            ASSERT_EQ(result, kResultOk) << block;
            total.allocations += counts.allocations;
            total.deallocations += counts.deallocations;
            total.locks += counts.locks;
            total.waits += counts.waits;
        }
        EXPECT_TRUE(total.clean()) << sampleSize << ": " << total;
    }
}

} // namespace
} // namespace olventra::test
