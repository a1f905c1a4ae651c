// olventra-host snapshot: the editor's painting rendered to a PNG file, with no X server. The
// editor is the bundle's own; it paints into our image through a private interface of its view.
#include "host/command.h"
#include "host/editor_options.h"
#include "host/editor_size.h"
#include "host/live_playback.h"
#include "host/parameter_directory.h"
#include "host/tool_error.h"

#include "hosting/data_exchange_host.h"
#include "hosting/plugin_instance.h"
#include "hosting/plugin_module.h"

#include "editor/editor_snapshot.h"

#include "pluginterfaces/gui/iplugview.h"

#include <cairo.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

namespace olventra::host {

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr std::chrono::milliseconds uiTick{33};

// The host's own ARGB32 image that the editor paints into.
class Picture final
{
public:
    Picture(std::int32_t width, std::int32_t height)
        : width_(width), height_(height), surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height))
    {
        if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface_);
            throw ToolError("cannot make a " + std::to_string(width) + "x" + std::to_string(height) + " picture");
        }
    }
    ~Picture() { cairo_surface_destroy(surface_); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    tresult paint(vst3::IEditorSnapshot& snapshot, TBool& withTelemetry)
    {
        cairo_surface_flush(surface_);
        const tresult result = snapshot.snapshotFrame(width_, height_, cairo_image_surface_get_stride(surface_),
                                                      cairo_image_surface_get_data(surface_), &withTelemetry);
        cairo_surface_mark_dirty(surface_);
        return result;
    }

    cairo_surface_t* surface() const { return surface_; }

private:
    std::int32_t width_;
    std::int32_t height_;
    cairo_surface_t* surface_;
};

void writePng(cairo_surface_t* picture, const std::filesystem::path& destination)
{
    std::filesystem::path folder = destination.parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        throw ToolError("output folder not found: " + folder.string());
    // Written next to the destination and renamed over it, so a failure leaves no half file.
    std::string hiddenName(1, '.');
    hiddenName.append(destination.filename().string()).append(".").append(std::to_string(::getpid())).append(".tmp");
    const std::filesystem::path temporary = folder / hiddenName;
    if (cairo_surface_write_to_png(picture, temporary.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::filesystem::remove(temporary, error);
        throw ToolError("cannot write " + destination.string());
    }
    std::filesystem::rename(temporary, destination, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        throw ToolError("cannot move the picture to " + destination.string());
    }
}

int run(const std::vector<std::string>& args)
{
    const EditorOptions options = parseEditorOptions(args, true, false);
    const auto module = hosting::PluginModule::load(options.bundle);
    auto dataHost = owned(new hosting::DataExchangeHost);
    hosting::PluginInstance plugin(*module, nullptr, static_cast<IHostApplication*>(dataHost.get()));

    const ParameterDirectory parameters(*plugin.controller());
    const auto values = normalizedAssignments(parameters, options.assignments);
    // The values are the project's, in place before the editor opens, as when a host loads a
    // project: the header names the preset they hold.
    for (const auto& [id, value] : values)
        plugin.controller()->setParamNormalized(id, value);

    // The size is the editor's to judge, before any audio plays.
    IPtr<IPlugView> view = owned(plugin.controller()->createView(ViewType::kEditor));
    if (!view)
        throw ToolError("the plug-in offers no editor");
    requireEditorSize(*view, options.width, options.height);
    FUnknownPtr<vst3::IEditorSnapshot> snapshot(view);
    if (!snapshot)
        throw ToolError("the plug-in's editor cannot paint without a window");

    std::unique_ptr<LivePlayback> playback;
    if (options.play) {
        playback = std::make_unique<LivePlayback>(plugin, *options.play, values);
        std::cout << "playing " << options.play->string() << " in real time (" << playback->seconds() << " s)"
                  << std::endl;
        playback->start();
        while (!playback->playing())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    Picture picture(options.width, options.height);
    FUnknownPtr<IDataExchangeReceiver> receiver(plugin.controller());
    TBool withTelemetry = false;
    const auto tick = [&] {
        // A DAW hands telemetry blocks to the controller on its UI thread, between the editor's steps.
        if (receiver)
            dataHost->deliver(*receiver);
        const tresult result = picture.paint(*snapshot, withTelemetry);
        if (result != kResultTrue)
            throw ToolError("the editor cannot paint a " + std::to_string(options.width) + "x" +
                            std::to_string(options.height) + " picture");
    };
    tick();
    if (playback) {
        for (auto next = std::chrono::steady_clock::now(); !playback->finished(); next += uiTick) {
            std::this_thread::sleep_until(next);
            tick();
        }
        playback->stop();
        tick();
    }
    writePng(picture.surface(), options.output);
    // Releasing the view withdraws its telemetry interest.
    snapshot = nullptr;
    view = nullptr;
    std::cout << "wrote " << options.output.string() << " (" << options.width << "x" << options.height
              << (withTelemetry ? ", with telemetry" : ", waiting for audio") << ")" << std::endl;
    return 0;
}

void help(std::ostream& out)
{
    out << "Renders the plug-in's editor as it would appear in a host into a PNG picture, without an X\n"
           "server: the header, the graph, the dials and the status line at the given size.\n"
           "  --size WxH        window size: 840x510 to 1120x680, height = width x 17 / 28 (default 1120x680)\n"
           "  --set NAME=VALUE  a parameter value, plain (\"-18\", \"4 :1\") or a step's text (\"Level\");\n"
           "                    may be repeated\n"
           "  --play FILE       plays the audio file through the processor in real time while the editor\n"
           "                    polls its telemetry, then draws the graph of its last second\n"
           "The editor, its controller and the processor are the bundle's own.\n";
}

const CommandRegistration registration{{"snapshot",
                                        "snapshot BUNDLE OUT.png [--size WxH] [--set NAME=VALUE ...] [--play FILE]",
                                        "draw the plug-in's editor into a PNG file (no X server needed)", &run, &help}};

} // namespace

} // namespace olventra::host
