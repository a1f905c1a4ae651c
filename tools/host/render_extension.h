#pragma once

#include "hosting/plugin_instance.h"
#include "hosting/plugin_module.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace olventra::host {

// What a render extension may see and change while a file renders.
struct RenderContext {
    hosting::PluginInstance& plugin;
    double sampleRate;
    Steinberg::int32 blockSize;
    Steinberg::int32 sampleSize;  // kSample32 or kSample64
    Steinberg::int32 processMode; // kOffline unless an extension's prepare() changes it
    std::int64_t totalFrames;     // of the input, as its file states
};

// How the plug-in instance is made from the loaded module. Whatever an extension puts here it
// keeps alive until the render command has finished.
struct PluginSetup {
    const hosting::PluginModule& module;
    Steinberg::FUnknown* hostContext = nullptr;             // null: the hosting library's own
    Steinberg::IPluginFactory* controllerFactory = nullptr; // null: the module's factory
};

// An optional part of the render command that lives in its own file: it claims its own
// command-line options and is called around the processing. Register one static instance with
// `const RenderExtensionRegistration registration{instance};`.
class RenderExtension
{
public:
    virtual ~RenderExtension() = default;

    // Lines for the render command's help, e.g. "  --telemetry FILE   what it does\n".
    virtual void describeOptions(std::ostream& out) const = 0;
    // Offered each option the render command does not know, at args[index]. Claims it by
    // consuming its value too (advancing index to the option's last argument) and returning true.
    // Throws UsageError for a malformed value.
    virtual bool parseOption(const std::vector<std::string>& args, std::size_t& index) = 0;
    // Only extensions that claimed an option take part in the render.
    virtual bool enabled() const = 0;

    // Before the plug-in is created. Throws ToolError or UsageError to refuse the module.
    virtual void setUpPlugin(PluginSetup& setup) { (void)setup; }
    // Runs the render (which calls prepare, afterBlock and finish on the thread it runs on) and
    // returns when it has finished, rethrowing what it threw. An extension that needs the calling
    // thread for itself runs `render` on a thread of its own.
    virtual void run(hosting::PluginInstance& plugin, const std::function<void()>& render)
    {
        (void)plugin;
        render();
    }
    // True when it prints while the render runs, so that no progress bar is drawn.
    virtual bool printsWhileRendering() const { return false; }

    // Before setupProcessing (may change the process mode).
    virtual void prepare(RenderContext& context) { (void)context; }
    // After each processed block, with the block's ProcessData; `firstFrame` counts from the start.
    virtual void afterBlock(RenderContext& context, const Steinberg::Vst::ProcessData& data, std::int64_t firstFrame)
    {
        (void)context, (void)data, (void)firstFrame;
    }
    // After the last block, before the output file is put in place. Throwing ToolError fails the
    // render and leaves no output.
    virtual void finish(RenderContext& context) { (void)context; }
};

struct RenderExtensionRegistration {
    explicit RenderExtensionRegistration(RenderExtension& extension);
};

const std::vector<RenderExtension*>& renderExtensions();

} // namespace olventra::host
