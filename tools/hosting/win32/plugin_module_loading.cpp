// Loading a module on Windows: LoadLibraryW, InitDll, GetPluginFactory.
#include "hosting/plugin_module.h"

#include "hosting/hosting_error.h"

#include <windows.h>

#include <cstring>
#include <fstream>

namespace olventra::hosting {

using namespace Steinberg;
namespace fs = std::filesystem;

namespace {

using InitDllFunction = bool (*)();
using ExitDllFunction = bool (*)();

// Messages are UTF-8, as every text of the tree.
std::string text(const fs::path& path)
{
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

// Frees the library unless released.
struct LibraryGuard {
    HMODULE handle;
    ~LibraryGuard()
    {
        if (handle != nullptr)
            ::FreeLibrary(handle);
    }
};

// Windows programs and libraries start with "MZ".
bool looksLikeLibrary(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    char magic[2] = {};
    return in.read(magic, sizeof magic) && std::memcmp(magic, "MZ", sizeof magic) == 0;
}

} // namespace

fs::path PluginModule::moduleFileOf(const fs::path& path)
{
    const fs::path folder = path.has_filename() ? path : path.parent_path();
    return folder / "Contents" / "x86_64-win" / (folder.stem().wstring() + L".vst3");
}

std::unique_ptr<PluginModule> PluginModule::load(const fs::path& path)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status))
        throw HostingError("plug-in not found: " + text(path));
    fs::path library = path;
    if (fs::is_directory(status)) {
        library = moduleFileOf(path);
        if (!fs::is_regular_file(library, error))
            throw HostingError("bundle " + text(path) + " has no module file " + text(library));
    }
    if (!fs::is_regular_file(library, error) || !looksLikeLibrary(library))
        throw HostingError(text(library) + " is not a VST 3 bundle (a NAME.vst3 folder) or module file");

    LibraryGuard guard{::LoadLibraryW(library.c_str())};
    if (guard.handle == nullptr)
        throw HostingError("cannot load " + text(library) + ": error " + std::to_string(::GetLastError()));

    // Through void (*)(): GetProcAddress's type says nothing about the function's own.
    auto lookUp = [&](const char* name) {
        const FARPROC address = ::GetProcAddress(guard.handle, name);
        if (address == nullptr)
            throw HostingError(text(library) + " does not export " + name);
        return reinterpret_cast<void (*)()>(address);
    };
    auto entry = reinterpret_cast<InitDllFunction>(lookUp("InitDll"));
    auto exit = reinterpret_cast<ExitDllFunction>(lookUp("ExitDll"));
    auto getFactory = reinterpret_cast<GetFactoryProc>(lookUp("GetPluginFactory"));

    if (!entry())
        throw HostingError("InitDll of " + text(library) + " failed");
    IPluginFactory* factory = getFactory();
    if (factory == nullptr) {
        exit();
        throw HostingError("GetPluginFactory of " + text(library) + " returned no factory");
    }
    HMODULE handle = guard.handle;
    guard.handle = nullptr;
    return std::unique_ptr<PluginModule>(new PluginModule(library, handle, exit, factory));
}

PluginModule::~PluginModule()
{
    factory_->release();
    exit_();
    ::FreeLibrary(static_cast<HMODULE>(handle_));
}

void* PluginModule::symbol(const char* name) const
{
    return reinterpret_cast<void*>(reinterpret_cast<void (*)()>(::GetProcAddress(static_cast<HMODULE>(handle_), name)));
}

} // namespace olventra::hosting
