// Loading a module on Linux: dlopen, ModuleEntry, GetPluginFactory.
#include "hosting/plugin_module.h"

#include "hosting/hosting_error.h"

#include <dlfcn.h>

#include <cstring>
#include <fstream>

namespace olventra::hosting {

using namespace Steinberg;
namespace fs = std::filesystem;

namespace {

using ModuleEntryFunction = bool (*)(void*);
using ModuleExitFunction = bool (*)();

std::string lastDlError()
{
    const char* message = dlerror();
    return message != nullptr ? message : "unknown reason";
}

// Closes the library unless released.
struct LibraryGuard {
    void* handle;
    ~LibraryGuard()
    {
        if (handle != nullptr)
            dlclose(handle);
    }
};

// ELF files start with these four bytes.
bool looksLikeSharedLibrary(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    char magic[4] = {};
    return in.read(magic, sizeof magic) && std::memcmp(magic,
                                                       "\x7F"
                                                       "ELF",
                                                       sizeof magic) == 0;
}

} // namespace

fs::path PluginModule::moduleFileOf(const fs::path& path)
{
    const fs::path folder = path.has_filename() ? path : path.parent_path();
    return folder / "Contents" / "x86_64-linux" / (folder.stem().string() + ".so");
}

std::unique_ptr<PluginModule> PluginModule::load(const fs::path& path)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status))
        throw HostingError("plug-in not found: " + path.string());
    fs::path library = path;
    if (fs::is_directory(status)) {
        library = moduleFileOf(path);
        if (!fs::is_regular_file(library, error))
            throw HostingError("bundle " + path.string() + " has no module file " + library.string());
    }

    // Only a regular file can be a library (opening a FIFO would wait for a writer), and the
    // loader's own complaint about other files ("invalid ELF header") does not say what is wrong.
    if (!fs::is_regular_file(library, error))
        throw HostingError(library.string() + " is not a VST 3 bundle (a NAME.vst3 folder) or module file");
    if (!looksLikeSharedLibrary(library))
        throw HostingError(library.string() + " is not a VST 3 bundle (a NAME.vst3 folder) or module: it is no "
                                              "shared library");

    dlerror();
    LibraryGuard guard{dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL)};
    if (guard.handle == nullptr)
        throw HostingError("cannot load " + library.string() + ": " + lastDlError());

    auto lookUp = [&](const char* name) {
        void* address = dlsym(guard.handle, name);
        if (address == nullptr)
            throw HostingError(library.string() + " does not export " + name);
        return address;
    };
    auto entry = reinterpret_cast<ModuleEntryFunction>(lookUp("ModuleEntry"));
    auto exit = reinterpret_cast<ModuleExitFunction>(lookUp("ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactoryProc>(lookUp("GetPluginFactory"));

    if (!entry(guard.handle))
        throw HostingError("ModuleEntry of " + library.string() + " failed");
    IPluginFactory* factory = getFactory();
    if (factory == nullptr) {
        exit();
        throw HostingError("GetPluginFactory of " + library.string() + " returned no factory");
    }
    void* handle = guard.handle;
    guard.handle = nullptr;
    return std::unique_ptr<PluginModule>(new PluginModule(library, handle, exit, factory));
}

PluginModule::~PluginModule()
{
    factory_->release();
    exit_();
    dlclose(handle_);
}

void* PluginModule::symbol(const char* name) const
{
    return dlsym(handle_, name);
}

} // namespace olventra::hosting
