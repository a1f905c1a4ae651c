// olventra-host snapshot: the editor's painting rendered to a PNG file, with no X server.
#include "host/command.h"
#include "host/editor_options.h"
#include "host/linked_controller.h"
#include "host/live_playback.h"
#include "host/parameter_directory.h"
#include "host/tool_error.h"

#include "hosting/data_exchange_host.h"
#include "hosting/plugin_instance.h"
#include "hosting/plugin_module.h"

#include "controller/controller.h"
#include "editor/editor_core.h"
#include "glass/text.h"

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

// No window: always visible, animations on, repaint requests ignored (we paint once at the end).
class Offscreen final : public vst3::WindowServices {
public:
    bool visible() override { return true; }
    bool animationsOn() override { return true; }
    void invalidate() override {}
    bool hasFrame() override { return false; }
    void requestResize(std::int32_t, std::int32_t) override {}
};

void writePng(cairo_surface_t* picture, const std::filesystem::path& destination) {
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

int run(const std::vector<std::string>& args) {
    const EditorOptions options = parseEditorOptions(args, true, false);
    const auto module = hosting::PluginModule::load(options.bundle);
    const auto fonts = glass::Fonts::load(module->libraryPath().parent_path().parent_path() / "Resources");
    if (!fonts)
        throw ToolError("the bundle's fonts (Contents/Resources/OpenSans-*.ttf) cannot be loaded");

    auto controllerFactory = linkedControllerFactory(*module, "snapshot");
    auto dataHost = owned(new hosting::DataExchangeHost);
    hosting::PluginInstance plugin(*module, nullptr, static_cast<IHostApplication*>(dataHost.get()), controllerFactory);
    auto* controller = dynamic_cast<vst3::Controller*>(plugin.controller());
    if (controller == nullptr)
        throw ToolError("snapshot: the plug-in's controller is not the one built into olventra-host");

    const ParameterDirectory parameters(*controller);
    std::vector<std::pair<ParamID, double>> values;
    for (const ParameterAssignment& assignment : options.assignments) {
        const ParameterEntry& entry = parameters.find(assignment.name);
        values.emplace_back(entry.id, parameters.toNormalized(entry, assignment.value));
    }

    std::unique_ptr<LivePlayback> playback;
    if (options.play) {
        playback = std::make_unique<LivePlayback>(plugin, *options.play, values);
        std::cout << "playing " << options.play->string() << " in real time (" << playback->seconds() << " s)"
                  << std::endl;
        playback->start();
        while (!playback->playing())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else {
        for (const auto& [id, value] : values)
            controller->setParamNormalized(id, value);
    }

    Offscreen window;
    vst3::EditorCore core(controller, controller->slots, &vst3::Controller::poll, window, fonts.get());
    core.setSize(options.width, options.height);
    FUnknownPtr<IDataExchangeReceiver> receiver(static_cast<IEditController*>(controller));
    const auto tick = [&] {
        if (receiver)
            dataHost->deliver(*receiver);
        core.tick();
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
    // The picture at rest: no hover, and the last packet if it is still fresh.
    cairo_surface_t* picture = core.render();
    if (picture == nullptr)
        throw ToolError("cannot make a " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                        " picture");
    writePng(picture, options.output);
    core.withdrawInterest();
    std::cout << "wrote " << options.output.string() << " (" << options.width << "x" << options.height
              << (core.packetValid ? ", with telemetry" : ", waiting for audio") << ")" << std::endl;
    return 0;
}

void help(std::ostream& out) {
    out << "Renders the plug-in's editor as it would appear in a host into a PNG picture, without an X\n"
           "server: the header, the graph, the dials and the status line at the given size.\n"
           "  --size WxH        window size: 840x510 to 1120x680, height = width x 17 / 28 (default 1120x680)\n"
           "  --set NAME=VALUE  a parameter value, plain (\"-18\", \"4 :1\") or a step's text (\"Level\");\n"
           "                    may be repeated\n"
           "  --play FILE       plays the audio file through the processor in real time while the editor\n"
           "                    polls its telemetry, then draws the graph of its last second\n"
           "The bundle's processor renders; the editor and its controller are those built into\n"
           "olventra-host, because the editor's telemetry poll is not reachable through VST 3 interfaces.\n";
}

const CommandRegistration registration{{"snapshot", "snapshot BUNDLE OUT.png [--size WxH] [--set NAME=VALUE ...] [--play FILE]",
                                        "draw the plug-in's editor into a PNG file (no X server needed)", &run, &help}};

} // namespace

} // namespace olventra::host
