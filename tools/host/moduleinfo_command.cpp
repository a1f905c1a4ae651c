// olventra-host moduleinfo: writes a bundle's moduleinfo.json from its loaded factory.
#include "host/command.h"
#include "host/module_info.h"
#include "host/tool_error.h"

#include "hosting/plugin_module.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace olventra::host {

namespace {

namespace fs = std::filesystem;

int run(const std::vector<std::string>& args)
{
    if (args.empty() || args.size() > 2)
        throw UsageError(args.empty() ? "missing bundle" : "too many arguments");
    const fs::path bundle = args[0];
    const auto module = hosting::PluginModule::load(bundle);
    fs::path folder = bundle;
    if (!folder.has_filename())
        folder = folder.parent_path(); // "X.vst3/"
    const std::string name = fs::is_directory(bundle) ? folder.stem().string() : module->libraryPath().stem().string();
    const std::string json = moduleInfoJson(*module, name);
    if (args.size() == 1) {
        std::cout << json << std::flush;
        return 0;
    }

    // Written next to its place and renamed over it, so a reader never sees half a file.
    const fs::path destination = args[1];
    std::error_code error;
    const fs::file_status existing = fs::symlink_status(destination, error);
    if (fs::exists(existing) && !fs::is_regular_file(existing))
        throw ToolError("output " + destination.string() + " exists and is not a regular file");
    const fs::path temporary = destination.string() + ".partial";
    if (fs::exists(fs::symlink_status(temporary, error)))
        throw ToolError(temporary.string() + " is in the way; remove it and try again");
    {
        std::ofstream out(temporary, std::ios::binary);
        out << json;
        out.close();
        if (!out) {
            fs::remove(temporary, error);
            throw ToolError("cannot write " + temporary.string());
        }
    }
    fs::rename(temporary, destination, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw ToolError("cannot move the result to " + destination.string() + ": " + error.message());
    }
    return 0;
}

const CommandRegistration registration{
    {"moduleinfo", "moduleinfo BUNDLE [OUT]",
     "write the bundle's moduleinfo.json (factory and classes, as hosts read it without loading the "
     "module) to OUT, or print it",
     &run, nullptr}};

} // namespace

} // namespace olventra::host
