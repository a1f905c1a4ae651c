#pragma once

#include "host/render_options.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace olventra::host {

// What the editor and snapshot commands share: the window size, parameter values and a file
// to play while the editor shows it.
struct EditorOptions {
    std::filesystem::path bundle;
    std::filesystem::path output; // snapshot only
    std::int32_t width = 1120;
    std::int32_t height = 680;
    bool ownSize = false; // --size native: the editor's own size (editor only)
    std::vector<ParameterAssignment> assignments;
    std::optional<std::filesystem::path> play;
    std::optional<double> seconds; // editor only
};

// Parses "BUNDLE [OUT] [--size WxH] [--set NAME=VALUE ...] [--play FILE] [--seconds N]".
// `withOutput` takes OUT; `withSeconds` accepts --seconds and --size native (the editor command's
// own options). Throws UsageError.
EditorOptions parseEditorOptions(const std::vector<std::string>& args, bool withOutput, bool withSeconds);

} // namespace olventra::host
