// The host's live playback meets a plug-in built as many foreign ones are: a mono side-chain it
// leaves unused, and a meter reported as an output parameter, which must reach the controller on
// the UI thread as a DAW hands it over.
#include "host/live_playback.h"
#include "hosting/plugin_instance.h"
#include "hosting/plugin_module.h"
#include "sound_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace olventra::test {
namespace {

namespace fs = std::filesystem;

constexpr Steinberg::Vst::ParamID meterId = 7;

TEST(LivePlaybackOutputs, AMeterPlaysThroughAMonoSideChainPlugInToItsController)
{
    const fs::path dir = fs::temp_directory_path() / ("olventra-outputs-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "quarter.wav";
    // A constant quarter scale, so every block's peak is 0.25.
    writeSound(file.string(), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, 9600, [](long, int) { return 0.25; });
    {
        const auto module = hosting::PluginModule::load(METER_FIXTURE_PATH);
        hosting::PluginInstance plugin(*module, nullptr, nullptr);
        host::LivePlayback playback(plugin, file, {});
        playback.start();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!playback.finished() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(playback.finished());
        EXPECT_NO_THROW(playback.stop());
        EXPECT_DOUBLE_EQ(plugin.controller()->getParamNormalized(meterId), 0.0);
        playback.deliverOutputs(*plugin.controller());
        EXPECT_DOUBLE_EQ(plugin.controller()->getParamNormalized(meterId), 0.25);
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace olventra::test
