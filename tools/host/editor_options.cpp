#include "host/editor_options.h"

#include "host/tool_error.h"

#include <charconv>
#include <cmath>

namespace olventra::host {

namespace {

std::int32_t parseInt(std::string_view text)
{
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        throw UsageError("--size expects WIDTHxHEIGHT, got \"" + std::string(text) + "\"");
    return value;
}

} // namespace

EditorOptions parseEditorOptions(const std::vector<std::string>& args, bool withOutput, bool withSeconds)
{
    EditorOptions options;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw UsageError(arg + " needs a value");
            return args[++i];
        };
        if (arg == "--size") {
            const std::string& size = value();
            if (withSeconds && size == "native") {
                options.ownSize = true;
                continue;
            }
            options.ownSize = false;
            const auto x = size.find('x');
            if (x == std::string::npos)
                throw UsageError("--size expects WIDTHxHEIGHT, got \"" + size + "\"");
            options.width = parseInt(std::string_view(size).substr(0, x));
            options.height = parseInt(std::string_view(size).substr(x + 1));
        } else if (arg == "--set") {
            const std::string& assignment = value();
            const auto equals = assignment.find('=');
            if (equals == std::string::npos || equals == 0 || equals + 1 == assignment.size())
                throw UsageError("--set expects NAME=VALUE, got \"" + assignment + "\"");
            options.assignments.push_back({assignment.substr(0, equals), assignment.substr(equals + 1)});
        } else if (arg == "--play") {
            options.play = value();
        } else if (withSeconds && arg == "--seconds") {
            const std::string& text = value();
            char* end = nullptr;
            const double seconds = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != 0 || !std::isfinite(seconds) || seconds <= 0.0 || seconds > 86400.0)
                throw UsageError("--seconds expects a positive number of seconds, got \"" + text + "\"");
            options.seconds = seconds;
        } else if (arg.starts_with("--")) {
            throw UsageError("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    const std::size_t wanted = withOutput ? 2 : 1;
    if (positional.size() != wanted)
        throw UsageError(withOutput ? "expected BUNDLE and OUT.png" : "expected BUNDLE");
    options.bundle = positional[0];
    if (withOutput)
        options.output = positional[1];
    return options;
}

} // namespace olventra::host
