// olventra-host editor: the plug-in's editor in a window of its own, hosted as a DAW hosts it.
#include "host/command.h"
#include "host/editor_options.h"
#include "host/editor_size.h"
#include "host/live_playback.h"
#include "host/parameter_directory.h"
#include "host/tool_error.h"

#include "hosting/data_exchange_host.h"
#include "hosting/editor_host.h"
#include "hosting/plugin_instance.h"
#include "hosting/plugin_module.h"

#include "pluginterfaces/gui/iplugview.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

namespace olventra::host {

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using Clock = std::chrono::steady_clock;

int run(const std::vector<std::string>& args)
{
    EditorOptions options = parseEditorOptions(args, false, true);
    const auto module = hosting::PluginModule::load(options.bundle);
    auto dataHost = owned(new hosting::DataExchangeHost);
    hosting::PluginInstance plugin(*module, nullptr, static_cast<IHostApplication*>(dataHost.get()));

    const ParameterDirectory parameters(*plugin.controller());
    const auto values = normalizedAssignments(parameters, options.assignments);

    std::unique_ptr<LivePlayback> playback;
    if (options.play) {
        playback = std::make_unique<LivePlayback>(plugin, *options.play, values);
        playback->start();
        while (!playback->playing())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else {
        for (const auto& [id, value] : values)
            plugin.controller()->setParamNormalized(id, value);
    }

    IPtr<IPlugView> view = owned(plugin.controller()->createView(ViewType::kEditor));
    if (!view)
        throw ToolError("the plug-in offers no editor");
    if (options.ownSize) {
        // A plug-in of fixed size (most foreign ones) opens at the size it reports.
        ViewRect own;
        if (view->getSize(&own) != kResultTrue || own.getWidth() <= 0 || own.getHeight() <= 0)
            throw ToolError("the editor reports no size of its own");
        options.width = own.getWidth();
        options.height = own.getHeight();
    } else {
        // The size is the editor's to judge, before any window is opened at it.
        requireEditorSize(*view, options.width, options.height);
    }
    IPtr<hosting::EditorHost> host = hosting::EditorHost::open(options.width, options.height, "OLVENTRA");
    if (view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue)
        throw ToolError("the plug-in's editor cannot be embedded in an X11 window");
    host->setView(view);
    ViewRect size{0, 0, options.width, options.height};
    if (view->onSize(&size) != kResultTrue)
        throw ToolError("the editor refuses the size " + std::to_string(options.width) + "x" +
                        std::to_string(options.height));
    view->setFrame(host);
    const auto parent = reinterpret_cast<void*>(static_cast<std::uintptr_t>(host->window()));
    // For timing the opening from outside: the monotonic clock as attached is called.
    std::cout << "attaching at "
              << std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count() << " us"
              << std::endl;
    if (view->attached(parent, kPlatformTypeX11EmbedWindowID) != kResultTrue) {
        view->setFrame(nullptr);
        host->setView(nullptr);
        throw ToolError("the editor could not open its window");
    }

    FUnknownPtr<IDataExchangeReceiver> receiver(view ? static_cast<FUnknown*>(plugin.controller()) : nullptr);
    const Clock::time_point end = options.seconds ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                                       std::chrono::duration<double>(*options.seconds))
                                                  : Clock::time_point::max();
    std::cout << "editor open" << (options.seconds ? "" : "; close its window to quit") << std::endl;
    while (!host->closed() && Clock::now() < end) {
        // A DAW hands telemetry blocks to the controller on its UI thread, between its own events.
        if (receiver)
            dataHost->deliver(*receiver);
        if (playback)
            playback->deliverOutputs(*plugin.controller());
        // With nothing playing there is nothing to hand over: sleep until the editor's timer or
        // an event, as an idle DAW does.
        host->pump(std::chrono::milliseconds(playback ? 10 : 100));
    }
    view->removed();
    view->setFrame(nullptr);
    host->setView(nullptr);
    view = nullptr;
    if (playback)
        playback->stop();
    return 0;
}

void help(std::ostream& out)
{
    out << "Opens the plug-in's editor in a top-level X window on $DISPLAY, hosted as a DAW hosts it: a\n"
           "frame whose resize requests resize the window, and a run loop for the editor's timer and\n"
           "its X connection. Without --seconds it stays open until its window is closed.\n"
           "  --size WxH        window size: 840x510 to 1120x680, height = width x 17 / 28 (default 1120x680)\n"
           "  --size native     the size the editor reports itself, for plug-ins of a fixed size\n"
           "  --set NAME=VALUE  a parameter value, plain or a step's text; may be repeated\n"
           "  --seconds N       closes the editor after N seconds\n"
           "  --play FILE       plays the audio file through the processor in real time meanwhile, so\n"
           "                    the graph moves; edits made in the editor reach the processor while it\n"
           "                    plays, as in a DAW\n";
}

const CommandRegistration registration{
    {"editor", "editor BUNDLE [--size WxH|native] [--seconds N] [--set NAME=VALUE ...] [--play FILE]",
     "open the plug-in's editor in an X window", &run, &help}};

} // namespace

} // namespace olventra::host
