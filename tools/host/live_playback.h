#pragma once

#include "host/audio_file.h"

#include "hosting/parameter_edit_queue.h"
#include "hosting/plugin_instance.h"

#include "pluginterfaces/vst/vsttypes.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

namespace olventra::host {

// Plays an audio file through the plug-in in real time on an audio thread of its own, as a DAW
// does while its UI thread shows the editor; the caller's thread stays free for the UI. While it
// plays, the controller's edits (performEdit on the plug-in's component handler) reach the
// processor at the start of the next block. The processed audio is not kept.
class LivePlayback
{
public:
    // Checks the file; throws ToolError.
    LivePlayback(hosting::PluginInstance& plugin, const std::filesystem::path& file,
                 std::vector<std::pair<Steinberg::Vst::ParamID, double>> initialValues);
    ~LivePlayback();
    LivePlayback(const LivePlayback&) = delete;
    LivePlayback& operator=(const LivePlayback&) = delete;

    // Starts the audio thread and passes the controller's edits on to it until it ends.
    void start();
    // The first block of the file was processed: the set-up (initial values handed to the
    // controller) is over, so the UI thread may read the controller from now on.
    bool playing() const;
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // Stops the audio thread (at once if still playing) and rethrows what it threw.
    void stop();
    double seconds() const;
    // Edits lost because the audio thread fell behind by more than the queue holds.
    std::uint64_t droppedEdits() const { return edits_.dropped(); }
    // On the UI thread: hands the processor's output parameter changes (meters) that arrived
    // since the last call to the controller, as a DAW does between its own events.
    void deliverOutputs(Steinberg::Vst::IEditController& controller);

private:
    hosting::PluginInstance& plugin_;
    AudioFileReader input_;
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> initialValues_;
    hosting::ParameterEditQueue edits_;
    hosting::ParameterEditQueue outputs_;
    std::thread audio_;
    std::atomic<bool> finished_{false};
    std::exception_ptr failure_;
};

} // namespace olventra::host
