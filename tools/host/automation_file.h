#pragma once

#include "host/parameter_directory.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace olventra::host {

// One automation point: from `sample` on (counted from the start of the input) the parameter
// has this value; continuous parameters ramp to it from the previous point.
struct AutomationPoint {
    std::int64_t sample = 0;
    Steinberg::Vst::ParamID id = 0;
    double normalized = 0.0;
};

// Reads an automation file: one point per line, "NAME SAMPLE VALUE" (NAME may contain spaces;
// VALUE as for --set). Blank lines and everything after '#' are ignored. Throws ToolError
// "FILE:LINE: reason" for the first bad line. Points come back ordered by sample, lines with
// the same sample in file order.
std::vector<AutomationPoint> readAutomationFile(const std::filesystem::path& path,
                                                const ParameterDirectory& parameters);

} // namespace olventra::host
