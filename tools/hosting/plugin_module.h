#pragma once

#include "pluginterfaces/base/ipluginbase.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace olventra::hosting {

// A VST 3 module loaded as a host loads it: dlopen, ModuleEntry, GetPluginFactory (on Windows
// LoadLibraryW, InitDll, GetPluginFactory). Destroying it releases the factory, calls the exit
// function and closes the library. Everything created from the factory must be released first.
class PluginModule
{
public:
    // `path` is a bundle folder ("X.vst3", whose module is Contents/x86_64-linux/X.so, on Windows
    // Contents/x86_64-win/X.vst3) or a module file. Throws HostingError with the reason when any
    // step fails; nothing stays loaded.
    static std::unique_ptr<PluginModule> load(const std::filesystem::path& path);

    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // Held by the module for its whole life; borrow it, addRef to keep it longer.
    Steinberg::IPluginFactory* factory() const { return factory_; }
    const std::filesystem::path& libraryPath() const { return libraryPath_; }
    void* libraryHandle() const { return handle_; }
    // Any symbol the library exports, or null.
    void* symbol(const char* name) const;

    // Extended descriptions of every class (version-1 fields only if the factory is version 1).
    std::vector<Steinberg::PClassInfo2> classes() const;
    // The class ID of the first class in `category`, e.g. "Audio Module Class".
    std::optional<Steinberg::FUID> findClass(std::string_view category) const;

    // The module file a bundle path names (no check that it exists).
    static std::filesystem::path moduleFileOf(const std::filesystem::path& path);

private:
    using ExitFunction = bool (*)();
    PluginModule(std::filesystem::path libraryPath, void* handle, ExitFunction exit,
                 Steinberg::IPluginFactory* factory);

    std::filesystem::path libraryPath_;
    void* handle_;
    ExitFunction exit_;
    Steinberg::IPluginFactory* factory_;
};

} // namespace olventra::hosting
