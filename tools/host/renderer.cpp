#include "host/renderer.h"

#include "host/automation_schedule.h"
#include "host/progress_bar.h"
#include "host/text.h"
#include "host/tool_error.h"

#include "hosting/audio_buffers.h"
#include "hosting/parameter_changes.h"

#include "public.sdk/source/common/memorystream.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

namespace olventra::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

void check(tresult result, const std::string& what)
{
    if (result != kResultOk && result != kResultTrue)
        throw ToolError(what);
}

// Copies between the file's double samples and the plug-in's buffers of either sample size.
void copyIn(hosting::AudioBuffers& buffers, int32 bus, int32 channel, const std::vector<double>& from, int32 count)
{
    if (buffers.is64()) {
        std::copy_n(from.data(), count, buffers.channel64(kInput, bus, channel));
    } else {
        float* to = buffers.channel32(kInput, bus, channel);
        for (int32 f = 0; f < count; ++f)
            to[f] = static_cast<float>(from[static_cast<std::size_t>(f)]);
    }
}

void copyOut(hosting::AudioBuffers& buffers, int32 channel, std::vector<double>& to, int32 count)
{
    if (buffers.is64()) {
        std::copy_n(buffers.channel64(kOutput, 0, channel), count, to.data());
    } else {
        const float* from = buffers.channel32(kOutput, 0, channel);
        for (int32 f = 0; f < count; ++f)
            to[static_cast<std::size_t>(f)] = from[f];
    }
}

void processBlock(hosting::PluginInstance& plugin, ProcessData& data, std::int64_t firstFrame)
{
    if (plugin.processor()->process(data) != kResultOk)
        throw ToolError("the plug-in failed to process the block at frame " + std::to_string(firstFrame));
}

// Hands the last value of each output parameter the block reported to the UI thread's queue.
void passOutputsOn(hosting::ParameterChanges& changes, hosting::ParameterEditQueue& outputs)
{
    for (int32 i = 0; i < changes.getParameterCount(); ++i) {
        IParamValueQueue* queue = changes.getParameterData(i);
        int32 offset = 0;
        ParamValue value = 0.0;
        if (queue != nullptr && queue->getPointCount() > 0 &&
            queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultOk)
            outputs.push(queue->getParameterId(), value);
    }
}

// Plays the initial values through one silent block, then makes them the plug-in's stored state.
void applyInitialValues(RenderJob& job, hosting::AudioBuffers& buffers, hosting::ParameterChanges& changes,
                        Steinberg::int32 processMode)
{
    hosting::PluginInstance& plugin = job.plugin;
    changes.clear();
    for (const auto& [id, value] : job.initialValues) {
        if (!changes.add(id, 0, value))
            throw ToolError("too many parameter values for the plug-in");
    }
    buffers.clear();
    ProcessData data;
    data.processMode = processMode;
    buffers.attach(data, job.blockSize);
    data.inputParameterChanges = &changes;
    plugin.setActive(true);
    plugin.setProcessing(true);
    processBlock(plugin, data, 0);
    plugin.setProcessing(false);
    plugin.setActive(false);

    IPtr<MemoryStream> state = owned(new MemoryStream);
    check(plugin.component()->getState(state), "the plug-in could not save its state");
    state->seek(0, IBStream::kIBSeekSet, nullptr);
    check(plugin.component()->setState(state), "the plug-in could not restore its own state");
    plugin.transferStateToController();

    for (const auto& [id, value] : job.initialValues) {
        const double taken = plugin.controller()->getParamNormalized(id);
        if (!(std::abs(taken - value) <= 1e-9))
            throw ToolError("the plug-in did not take the value of parameter " + std::to_string(id) + " (asked " +
                            formatNumber(value, 6) + ", has " + formatNumber(taken, 6) + ")");
    }
    changes.clear();
}

} // namespace

RenderResult render(RenderJob& job)
{
    hosting::PluginInstance& plugin = job.plugin;
    const int channels = job.input.channels();
    const SpeakerArrangement main = channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;

    const auto inputBuses = plugin.audioBuses(kInput);
    const auto outputBuses = plugin.audioBuses(kOutput);
    if (inputBuses.empty() || outputBuses.empty())
        throw ToolError("the plug-in has no audio input or output");
    if (job.key != nullptr && inputBuses.size() < 2)
        throw ToolError("the plug-in has no side-chain input for the key file");
    const bool hasSideChain = inputBuses.size() >= 2;
    // An unused side-chain keeps its own width (a mono one stays mono), as a DAW leaves it.
    const int keyChannels = job.key != nullptr                                ? job.key->channels()
                            : hasSideChain && inputBuses[1].channelCount == 1 ? 1
                                                                              : 2;
    const SpeakerArrangement side = keyChannels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;

    SpeakerArrangement inputs[] = {main, side};
    SpeakerArrangement outputs[] = {main};
    if (plugin.processor()->setBusArrangements(inputs, hasSideChain ? 2 : 1, outputs, 1) != kResultOk)
        throw ToolError(std::string("the plug-in refuses ") + (channels == 1 ? "mono" : "stereo") + " audio" +
                        (job.key != nullptr ? (keyChannels == 1 ? " with a mono key" : " with a stereo key") : ""));
    if (job.key != nullptr)
        check(plugin.component()->activateBus(kAudio, kInput, 1, true),
              "the plug-in refuses to activate its side-chain");

    RenderContext context{plugin,        static_cast<double>(job.input.sampleRate()),
                          job.blockSize, job.doublePrecision ? kSample64 : kSample32,
                          kOffline,      job.input.frames()};
    for (RenderExtension* extension : renderExtensions()) {
        if (extension->enabled())
            extension->prepare(context);
    }
    plugin.setupProcessing(context.sampleRate, context.blockSize, context.sampleSize, context.processMode);

    std::vector<int32> inputChannels{channels};
    if (hasSideChain)
        inputChannels.push_back(keyChannels);
    for (std::size_t bus = 2; bus < inputBuses.size(); ++bus)
        inputChannels.push_back(inputBuses[bus].channelCount);
    std::vector<int32> outputChannels{channels};
    for (std::size_t bus = 1; bus < outputBuses.size(); ++bus)
        outputChannels.push_back(outputBuses[bus].channelCount);
    hosting::AudioBuffers buffers(inputChannels, outputChannels, job.blockSize, context.sampleSize);
    hosting::ParameterChanges changes(std::max<int32>(plugin.controller()->getParameterCount(), 1), job.blockSize);
    hosting::ParameterChanges outputChanges(std::max<int32>(plugin.controller()->getParameterCount(), 1),
                                            job.blockSize);

    if (!job.initialValues.empty())
        applyInitialValues(job, buffers, changes, context.processMode);
    plugin.setActive(true);
    plugin.setProcessing(true);

    std::set<ParamID> continuous;
    for (int32 index = 0; index < plugin.controller()->getParameterCount(); ++index) {
        ParameterInfo info{};
        if (plugin.controller()->getParameterInfo(index, info) == kResultOk && info.stepCount == 0)
            continuous.insert(info.id);
    }
    std::map<ParamID, double> startValues;
    for (const AutomationPoint& point : job.automation)
        startValues.emplace(point.id, plugin.controller()->getParamNormalized(point.id));
    const AutomationSchedule schedule(job.automation, continuous, startValues);

    // Makeup in dB at each frame, from the same curve the plug-in follows.
    const double startMakeup = job.makeup ? plugin.controller()->getParamNormalized(*job.makeup) : 0.0;
    const auto makeupDbAt = [&](std::int64_t frame) {
        if (!job.makeup)
            return 0.0;
        const double normalized = schedule.valueAt(*job.makeup, frame, startMakeup);
        const double db = plugin.controller()->normalizedParamToPlain(*job.makeup, normalized);
        return std::isfinite(db) ? db : 0.0;
    };

    RenderResult result;
    LevelMeter& meter = result.levels;
    ProgressBar progress(job.input.frames(), job.showProgress && job.input.frames() > 5 * job.input.sampleRate());
    std::vector<std::vector<double>> in;
    std::vector<std::vector<double>> keyIn;
    std::vector<std::vector<double>> out(static_cast<std::size_t>(channels),
                                         std::vector<double>(static_cast<std::size_t>(job.blockSize)));
    std::vector<double> makeupDb;
    std::int64_t position = 0;
    for (;;) {
        const std::int64_t frames = job.input.read(in, job.blockSize);
        if (frames == 0)
            break;
        const auto count = static_cast<int32>(frames);
        buffers.clear();
        for (int c = 0; c < channels; ++c)
            copyIn(buffers, 0, c, in[static_cast<std::size_t>(c)], count);
        if (job.key != nullptr) {
            // A key shorter than the input leaves silence after its end.
            const auto keyFrames = static_cast<int32>(job.key->read(keyIn, frames));
            for (int c = 0; c < keyChannels; ++c)
                copyIn(buffers, 1, c, keyIn[static_cast<std::size_t>(c)], keyFrames);
        }

        changes.clear();
        if (!schedule.fill(changes, position, count))
            throw ToolError("too many automation points within the block at frame " + std::to_string(position));
        if (job.edits != nullptr)
            job.edits->moveInto(changes);

        ProcessData data;
        data.processMode = context.processMode;
        data.inputParameterChanges = &changes;
        buffers.attach(data, count);
        if (job.outputs != nullptr) {
            outputChanges.clear();
            data.outputParameterChanges = &outputChanges;
        }
        processBlock(plugin, data, position);
        if (job.outputs != nullptr)
            passOutputsOn(outputChanges, *job.outputs);

        makeupDb.resize(static_cast<std::size_t>(count));
        for (int32 f = 0; f < count; ++f)
            makeupDb[static_cast<std::size_t>(f)] = makeupDbAt(position + f);
        for (int c = 0; c < channels; ++c) {
            auto& channel = out[static_cast<std::size_t>(c)];
            copyOut(buffers, c, channel, count);
            for (int32 f = 0; f < count; ++f) {
                const auto at = static_cast<std::size_t>(f);
                meter.add(in[static_cast<std::size_t>(c)][at], channel[at], makeupDb[at]);
            }
        }
        job.output.write(out, frames);
        for (RenderExtension* extension : renderExtensions()) {
            if (extension->enabled())
                extension->afterBlock(context, data, position);
        }
        position += frames;
        progress.update(position);
    }
    progress.finish();
    plugin.setProcessing(false);
    plugin.setActive(false);
    for (RenderExtension* extension : renderExtensions()) {
        if (extension->enabled())
            extension->finish(context);
    }
    result.framesRead = position;
    return result;
}

} // namespace olventra::host
