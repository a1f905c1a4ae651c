#pragma once

#include "host/parameter_directory.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace olventra::host {

struct ParameterAssignment {
    std::string name;  // parameter title
    std::string value; // plain value or step text, as typed
};

// Each assignment as (id, normalized value), in the order given. Throws ToolError for an unknown
// title or a value the parameter does not take.
std::vector<std::pair<Steinberg::Vst::ParamID, double>>
normalizedAssignments(const ParameterDirectory& parameters, const std::vector<ParameterAssignment>& assignments);

// The render command line:
//   render BUNDLE IN OUT [--set NAME=VALUE ...] [--key KEY] [--automate FILE] [--block N] [--double]
//   plus the options of the render extensions (--poll)
struct RenderOptions {
    std::filesystem::path bundle;
    std::filesystem::path input;
    std::filesystem::path output;
    std::vector<ParameterAssignment> assignments;
    std::optional<std::filesystem::path> key;
    std::optional<std::filesystem::path> automation;
    int blockSize = 512;
    bool doublePrecision = false;
};

inline constexpr int minimumBlockSize = 1;
inline constexpr int maximumBlockSize = 8192;

// Throws UsageError for anything malformed. Options the command does not know are offered to
// the registered render extensions.
RenderOptions parseRenderOptions(const std::vector<std::string>& args);

} // namespace olventra::host
