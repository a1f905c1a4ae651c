// The built Windows bundle, loaded through its entry points as a Windows host loads it.
#include "hosting/audio_buffers.h"
#include "hosting/plugin_instance.h"
#include "hosting/plugin_module.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using olventra::hosting::AudioBuffers;
using olventra::hosting::PluginInstance;
using olventra::hosting::PluginModule;

const std::string bundlePath = OLVENTRA_BUNDLE_PATH;

TEST(Win32Bundle, TheModuleSitsWhereWindowsHostsLookAndExportsTheEntryPair)
{
    const auto module = PluginModule::load(bundlePath);
    EXPECT_EQ(module->libraryPath().filename(), "OLVENTRA.vst3");
    EXPECT_EQ(module->libraryPath().parent_path().filename(), "x86_64-win");
    for (const char* name : {"GetPluginFactory", "InitDll", "ExitDll"})
        EXPECT_NE(module->symbol(name), nullptr) << name;
    EXPECT_EQ(module->symbol("ModuleEntry"), nullptr) << "Linux's pair is not Windows'";
}

TEST(Win32Bundle, CountsEntriesAndRefusesAnUnbalancedExit)
{
    const auto module = PluginModule::load(bundlePath); // entered once by the load
    const auto initDll = reinterpret_cast<bool (*)()>(module->symbol("InitDll"));
    const auto exitDll = reinterpret_cast<bool (*)()>(module->symbol("ExitDll"));
    EXPECT_TRUE(initDll());
    EXPECT_TRUE(exitDll());
    EXPECT_TRUE(exitDll()) << "the load's own entry";
    EXPECT_FALSE(exitDll()) << "no entry left to exit";
    EXPECT_TRUE(initDll()) << "entered again for the module's own exit on unload";
}

TEST(Win32Bundle, DescribesTheFactoryAndBothClasses)
{
    const auto module = PluginModule::load(bundlePath);
    PFactoryInfo info;
    ASSERT_EQ(module->factory()->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "BRIMaudio");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
    const auto classes = module->classes();
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_STREQ(classes[0].name, "BRIMaudio OLVENTRA");
    EXPECT_STREQ(classes[0].subCategories, "Fx|Dynamics");
    EXPECT_STREQ(classes[1].name, "OLVENTRA Controller");
}

// A host's whole session with one instance, in both sample sizes; the controller offers no
// editor on Windows yet.
class Win32HostSession : public ::testing::TestWithParam<int32>
{};

TEST_P(Win32HostSession, CreatesConnectsProcessesAndUnloads)
{
    const int32 sampleSize = GetParam();
    auto module = PluginModule::load(bundlePath);
    {
        PluginInstance plugin(*module);
        ASSERT_TRUE(plugin.connected());
        SpeakerArrangement in[] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
        SpeakerArrangement out[] = {SpeakerArr::kStereo};
        ASSERT_EQ(plugin.processor()->setBusArrangements(in, 2, out, 1), kResultOk);
        constexpr int32 frames = 256;
        plugin.setupProcessing(48000.0, frames, sampleSize);
        plugin.setActive(true);
        plugin.setProcessing(true);

        AudioBuffers buffers({2, 2}, {2}, frames, sampleSize);
        for (int32 frame = 0; frame < frames; ++frame) {
            const double value = 0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * frame / 48000.0);
            buffers.setSample(kInput, 0, 0, frame, value);
            buffers.setSample(kInput, 0, 1, frame, -value);
        }
        ProcessData data;
        data.processMode = kOffline;
        buffers.attach(data, frames);
        ASSERT_EQ(plugin.processor()->process(data), kResultOk);
        // The default settings do not compress: 1:1 at a 0 dB threshold, no makeup, full mix.
        for (int32 frame = 0; frame < frames; ++frame) {
            for (int32 channel = 0; channel < 2; ++channel)
                ASSERT_NEAR(buffers.sample(kOutput, 0, channel, frame), buffers.sample(kInput, 0, channel, frame), 1e-6)
                    << "frame " << frame << " channel " << channel;
        }
        plugin.setProcessing(false);
        plugin.setActive(false);
        plugin.transferStateToController();
        EXPECT_EQ(plugin.controller()->getParameterCount(), 12);
        // The editor's view, for the HWND windows of Windows hosts (win32_editor_test opens it).
        IPlugView* view = plugin.controller()->createView(ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
        view->release();
    }
    module.reset();
}

INSTANTIATE_TEST_SUITE_P(SampleSizes, Win32HostSession, ::testing::Values(kSample32, kSample64),
                         [](const auto& info) { return info.param == kSample32 ? "Float32" : "Float64"; });

} // namespace
