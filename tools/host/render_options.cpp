#include "host/render_options.h"

#include "host/render_extension.h"
#include "host/text.h"
#include "host/tool_error.h"

namespace olventra::host {

std::vector<std::pair<Steinberg::Vst::ParamID, double>>
normalizedAssignments(const ParameterDirectory& parameters, const std::vector<ParameterAssignment>& assignments)
{
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> values;
    for (const ParameterAssignment& assignment : assignments) {
        const ParameterEntry& entry = parameters.find(assignment.name);
        values.emplace_back(entry.id, parameters.toNormalized(entry, assignment.value));
    }
    return values;
}

RenderOptions parseRenderOptions(const std::vector<std::string>& args)
{
    RenderOptions options;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw UsageError("option " + arg + " needs a value");
            return args[++i];
        };
        if (arg == "--set") {
            const std::string& assignment = value();
            const auto equals = assignment.find('=');
            if (equals == std::string::npos || equals == 0 || equals + 1 == assignment.size())
                throw UsageError("--set expects NAME=VALUE, got \"" + assignment + "\"");
            options.assignments.push_back(
                {std::string(trim(assignment.substr(0, equals))), std::string(trim(assignment.substr(equals + 1)))});
        } else if (arg == "--key") {
            options.key = value();
        } else if (arg == "--automate") {
            options.automation = value();
        } else if (arg == "--block") {
            const std::string& text = value();
            const auto size = parseInteger(text, minimumBlockSize, maximumBlockSize);
            if (!size)
                throw UsageError("block size \"" + text + "\" must be a whole number from " +
                                 std::to_string(minimumBlockSize) + " to " + std::to_string(maximumBlockSize));
            options.blockSize = static_cast<int>(*size);
        } else if (arg == "--double") {
            options.doublePrecision = true;
        } else if (arg.size() > 1 && arg[0] == '-' && !parseNumber(arg)) {
            bool claimed = false;
            for (RenderExtension* extension : renderExtensions()) {
                if (extension->parseOption(args, i)) {
                    claimed = true;
                    break;
                }
            }
            if (!claimed)
                throw UsageError("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 3)
        throw UsageError(positional.size() < 3 ? "missing arguments" : "too many arguments");
    options.bundle = positional[0];
    options.input = positional[1];
    options.output = positional[2];
    return options;
}

} // namespace olventra::host
