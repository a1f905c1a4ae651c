#pragma once

#include "host/audio_file.h"
#include "host/automation_file.h"
#include "host/level_meter.h"
#include "host/render_extension.h"

#include "hosting/parameter_edit_queue.h"
#include "hosting/plugin_instance.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace olventra::host {

// Everything one render needs, checked and opened by the render command.
struct RenderJob {
    hosting::PluginInstance& plugin;
    AudioFileReader& input;
    AudioFileReader* key; // null: no side-chain
    AudioFileWriter& output;
    // Parameter values in force from the first frame (normalized).
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> initialValues;
    // Sorted by sample.
    std::vector<AutomationPoint> automation;
    Steinberg::int32 blockSize = 512;
    bool doublePrecision = false;
    bool showProgress = true;
    // The plug-in's makeup gain parameter (plain values in dB), if it has one: the summary
    // reports gain reduction before makeup.
    std::optional<Steinberg::Vst::ParamID> makeup;
    // Edits made while the render runs (a live editor's), or null. Read on the rendering thread.
    hosting::ParameterEditQueue* edits = nullptr;
    // Where the processor's output parameter changes go (a meter's value, say), the last value of
    // each per block, for a live editor's controller; or null. Written on the rendering thread.
    hosting::ParameterEditQueue* outputs = nullptr;
};

// What one render did, for the summary.
struct RenderResult {
    LevelMeter levels;
    std::int64_t framesRead = 0;
};

// Runs the input through the plug-in block by block and writes the output.
//
// Initial values take effect before the first frame: they are delivered as parameter changes in
// one block of silence, after which the plug-in's state (which then holds them) is stored back
// into it and handed to its controller, and processing starts afresh, so that nothing of that
// change (a bypass cross-fade, say) reaches the output. Automation plays back as an
// AutomationSchedule: sample-accurate queue points in the blocks that contain them, continuous
// parameters following straight lines between points. Queued edits join the changes of the next
// block at its first frame, after the automation, so that an edit overrides an automation point
// there.
//
// Throws ToolError (HostingError for set-up calls the plug-in refuses).
RenderResult render(RenderJob& job);

} // namespace olventra::host
