// olventra-host render: runs an audio file through the plug-in's processor.
#include "host/audio_file.h"
#include "host/automation_file.h"
#include "host/command.h"
#include "host/parameter_directory.h"
#include "host/render_extension.h"
#include "host/render_options.h"
#include "host/renderer.h"
#include "host/text.h"
#include "host/tool_error.h"

#include "hosting/plugin_instance.h"
#include "hosting/plugin_module.h"

#include <functional>
#include <iostream>
#include <optional>

namespace olventra::host {

namespace {

int run(const std::vector<std::string>& args) {
    const RenderOptions options = parseRenderOptions(args);

    // The files are checked before the plug-in is loaded.
    AudioFileReader input(options.input);
    std::optional<AudioFileReader> key;
    if (options.key) {
        key.emplace(*options.key);
        if (key->sampleRate() != input.sampleRate())
            throw ToolError("key file " + options.key->string() + " runs at " + std::to_string(key->sampleRate()) +
                            " Hz but the input at " + std::to_string(input.sampleRate()) + " Hz");
    }

    const auto module = hosting::PluginModule::load(options.bundle);
    PluginSetup setup{*module};
    bool showProgress = true;
    for (RenderExtension* extension : renderExtensions()) {
        if (extension->enabled()) {
            extension->setUpPlugin(setup);
            showProgress = showProgress && !extension->printsWhileRendering();
        }
    }
    std::optional<hosting::PluginInstance> plugin;
    plugin.emplace(*module, nullptr, setup.hostContext, setup.controllerFactory);
    const ParameterDirectory parameters(*plugin->controller());

    std::vector<std::pair<Steinberg::Vst::ParamID, double>> initialValues;
    for (const ParameterAssignment& assignment : options.assignments) {
        const ParameterEntry& entry = parameters.find(assignment.name);
        initialValues.emplace_back(entry.id, parameters.toNormalized(entry, assignment.value));
    }
    std::vector<AutomationPoint> automation;
    if (options.automation)
        automation = readAutomationFile(*options.automation, parameters);

    // From here on a failure removes the partial output.
    AudioFileWriter output(options.output, input.info());
    RenderJob job{*plugin, input, key ? &*key : nullptr, output, std::move(initialValues), std::move(automation),
                  options.blockSize, options.doublePrecision, showProgress};
    LevelMeter levels;
    std::function<void()> body = [&] { levels = render(job); };
    for (RenderExtension* extension : renderExtensions()) {
        if (extension->enabled())
            body = [extension, &plugin, inner = std::move(body)] { extension->run(*plugin, inner); };
    }
    body();
    output.commit();
    plugin.reset();

    std::cout << "input peak " << formatDecibels(levels.inputPeak()) << " dBFS, output peak "
              << formatDecibels(levels.outputPeak()) << " dBFS, largest gain reduction "
              << formatNumber(levels.largestReduction(), 2) << " dB" << std::endl;
    return 0;
}

void help(std::ostream& out) {
    out << "Processes a mono or stereo audio file (8 to 384 kHz) through the plug-in's processor and\n"
           "writes the result in the input's format. The output appears only when the render succeeds.\n"
           "\n"
           "options:\n"
           "  --set NAME=VALUE   parameter value from the first sample: a plain value in the parameter's\n"
           "                     units (Threshold=-20, Ratio=4, Attack=15ms) or one of its steps\n"
           "                     (Style=Level, Bypass=On); repeatable\n"
           "  --key KEY          side-chain key file (mono or stereo, same rate as the input; set\n"
           "                     \"External Key=On\" to let it drive the detector)\n"
           "  --automate FILE    automation points, one per line: NAME SAMPLE VALUE (# comments);\n"
           "                     continuous parameters ramp to each point, switches step\n"
           "  --block N          block size, 1 to 8192 (default 512)\n"
           "  --double           process in 64-bit floating point\n";
    for (const RenderExtension* extension : renderExtensions())
        extension->describeOptions(out);
    out << "\n"
           "The summary line reports the input and output peaks in dBFS and the largest gain reduction:\n"
           "the largest 20*log10(|in|/|out|) over all samples whose input lies above -60 dBFS.\n";
}

const CommandRegistration registration{
    {"render", "render BUNDLE IN OUT [--set NAME=VALUE ...] [--key KEY] [--automate FILE] [--block N] [--double]",
     "render an audio file through the plug-in", &run, &help}};

} // namespace

} // namespace olventra::host
