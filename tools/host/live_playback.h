#pragma once

#include "host/audio_file.h"

#include "hosting/plugin_instance.h"

#include "pluginterfaces/vst/vsttypes.h"

#include <atomic>
#include <exception>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

namespace olventra::host {

// Plays an audio file through the plug-in in real time on an audio thread of its own, as a DAW
// does while its UI thread shows the editor; the caller's thread stays free for the UI. The
// processed audio is not kept.
class LivePlayback
{
public:
    // Checks the file; throws ToolError.
    LivePlayback(hosting::PluginInstance& plugin, const std::filesystem::path& file,
                 std::vector<std::pair<Steinberg::Vst::ParamID, double>> initialValues);
    ~LivePlayback();
    LivePlayback(const LivePlayback&) = delete;
    LivePlayback& operator=(const LivePlayback&) = delete;

    void start();
    // The first block of the file was processed: the set-up (initial values handed to the
    // controller) is over, so the UI thread may read the controller from now on.
    bool playing() const;
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // Stops the audio thread (at once if still playing) and rethrows what it threw.
    void stop();
    double seconds() const;

private:
    hosting::PluginInstance& plugin_;
    AudioFileReader input_;
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> initialValues_;
    std::thread audio_;
    std::atomic<bool> finished_{false};
    std::exception_ptr failure_;
};

} // namespace olventra::host
