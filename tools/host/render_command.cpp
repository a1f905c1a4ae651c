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

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>

namespace olventra::host {

namespace {

namespace fs = std::filesystem;

// True when both paths name one existing file (through links, relative paths or hard links).
bool sameFile(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

// The render would replace the file it reads from.
void refuseOutputOverAnInput(const RenderOptions& options)
{
    if (sameFile(options.output, options.input))
        throw ToolError("output " + options.output.string() + " is the input file; name another output file");
    if (options.key && sameFile(options.output, *options.key))
        throw ToolError("output " + options.output.string() + " is the key file; name another output file");
}

// The last value given for a parameter wins, as on any command line.
std::vector<std::pair<Steinberg::Vst::ParamID, double>>
lastValuePerParameter(const std::vector<std::pair<Steinberg::Vst::ParamID, double>>& values)
{
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> result;
    for (const auto& [id, value] : values) {
        const auto same =
            std::find_if(result.begin(), result.end(), [&](const auto& kept) { return kept.first == id; });
        if (same != result.end())
            same->second = value;
        else
            result.emplace_back(id, value);
    }
    return result;
}

// "External Key" switched on (from the start or by automation) with no key file: the side-chain
// is silent, so the detector hears nothing.
bool externalKeyWithoutKey(const RenderOptions& options, const ParameterDirectory& parameters,
                           const std::vector<std::pair<Steinberg::Vst::ParamID, double>>& initialValues,
                           const std::vector<AutomationPoint>& automation)
{
    const ParameterEntry* externalKey = parameters.lookup("External Key");
    if (options.key || externalKey == nullptr)
        return false;
    const auto on = [&](double normalized) { return parameters.displayText(*externalKey, normalized) == "On"; };
    for (const auto& [id, value] : initialValues)
        if (id == externalKey->id && on(value))
            return true;
    for (const AutomationPoint& point : automation)
        if (point.id == externalKey->id && on(point.normalized))
            return true;
    return false;
}

void warn(const std::string& line)
{
    std::cerr << "olventra-host: warning: " << printable(line) << std::endl;
}

int run(const std::vector<std::string>& args)
{
    const RenderOptions options = parseRenderOptions(args);
    refuseOutputOverAnInput(options);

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

    const auto assigned = normalizedAssignments(parameters, options.assignments);
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> initialValues = lastValuePerParameter(assigned);
    std::vector<AutomationPoint> automation;
    if (options.automation)
        automation = readAutomationFile(*options.automation, parameters);
    if (externalKeyWithoutKey(options, parameters, initialValues, automation))
        std::cout << "note: External Key is on but no --key file was given: the side-chain is silent, so the "
                     "audio passes through uncompressed"
                  << std::endl;
    std::optional<Steinberg::Vst::ParamID> makeup;
    if (const ParameterEntry* entry = parameters.lookup("Makeup"); entry != nullptr && entry->units == "dB")
        makeup = entry->id;

    // From here on a failure removes the partial output.
    AudioFileWriter output(options.output, input.info());
    RenderJob job{*plugin,
                  input,
                  key ? &*key : nullptr,
                  output,
                  std::move(initialValues),
                  std::move(automation),
                  options.blockSize,
                  options.doublePrecision,
                  showProgress,
                  makeup,
                  nullptr};
    RenderResult result;
    std::function<void()> body = [&] { result = render(job); };
    for (RenderExtension* extension : renderExtensions()) {
        if (extension->enabled())
            body = [extension, &plugin, inner = std::move(body)] { extension->run(*plugin, inner); };
    }
    body();
    output.commit();
    plugin.reset();

    if (result.framesRead < input.claimedFrames())
        warn(options.input.string() + " is cut short: its header claims " + std::to_string(input.claimedFrames()) +
             " frames but only " + std::to_string(result.framesRead) + " could be read; rendered those " +
             std::to_string(result.framesRead));
    if (output.clippedSamples() > 0)
        warn(std::to_string(output.clippedSamples()) + " samples of " + options.output.string() +
             " were clipped at full scale by its integer format; a floating-point input (e.g. a 32-bit float "
             "WAV) gives floating-point output that keeps them");
    const LevelMeter& levels = result.levels;
    if (levels.nonFiniteOutputs() > 0)
        warn(std::to_string(levels.nonFiniteOutputs()) + " samples of " + options.output.string() +
             " are not finite (NaN or infinite), passed through from the input; the output peak counts only "
             "finite samples");
    std::cout << "input peak " << formatDecibels(levels.inputPeak()) << " dBFS, output peak "
              << formatDecibels(levels.outputPeak()) << " dBFS, largest gain reduction "
              << formatNumber(levels.largestReduction(), 2) << " dB" << std::endl;
    return 0;
}

void help(std::ostream& out)
{
    out << "Processes a mono or stereo audio file (8 to 384 kHz) through the plug-in's processor and\n"
           "writes the result in the input's format. The output appears only when the render succeeds;\n"
           "OUT must be a new or a regular file, and neither the input nor the key file.\n"
#ifdef _WIN32
           "This Windows build reads and writes 32- and 64-bit floating-point WAV files only.\n"
#endif
           "\n"
           "options:\n"
           "  --set NAME=VALUE   parameter value from the first sample: a plain value in the parameter's\n"
           "                     units (Threshold=-20, Ratio=4, Attack=15ms) or one of its steps\n"
           "                     (Style=Level, Bypass=On); repeatable\n"
           "  --key KEY          side-chain key file (mono or stereo, same rate as the input; set\n"
           "                     \"External Key=On\" to let it drive the detector)\n"
           "  --automate FILE    automation points, one per line: NAME SAMPLE VALUE (# comments);\n"
           "                     continuous parameters ramp to each point (to the first one from their\n"
           "                     value at the start), switches step; the result is the same for every\n"
           "                     block size\n"
           "  --block N          block size, 1 to 8192 (default 512)\n"
           "  --double           process in 64-bit floating point\n";
    for (const RenderExtension* extension : renderExtensions())
        extension->describeOptions(out);
    out << "\n"
           "The summary line reports the input and output peaks in dBFS and the largest gain reduction\n"
           "before makeup, as the plug-in's meter shows it: the largest 20*log10(|in|/|out|) plus the\n"
           "Makeup gain in force, over all samples whose input lies above -60 dBFS. Warnings say when the\n"
           "input was cut short or integer output clipped.\n";
}

// Windows builds have no --poll yet.
#ifdef _WIN32
constexpr const char* usage =
    "render BUNDLE IN OUT [--set NAME=VALUE ...] [--key KEY] [--automate FILE] [--block N] [--double]";
#else
constexpr const char* usage =
    "render BUNDLE IN OUT [--set NAME=VALUE ...] [--key KEY] [--automate FILE] [--block N] [--double] [--poll]";
#endif

const CommandRegistration registration{{"render", usage, "render an audio file through the plug-in", &run, &help}};

} // namespace

} // namespace olventra::host
