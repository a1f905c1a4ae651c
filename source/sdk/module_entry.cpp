#include "sdk/module_entry.h"

#include "platform/loaded_module.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <vector>

namespace olventra::vst3::module {

namespace {

struct ModuleFunctions {
    std::vector<ModuleFunction> initializers;
    std::vector<ModuleFunction> terminators;
};

// Function-local so that registrations from other files' static initialisation find it built.
ModuleFunctions& functions()
{
    static ModuleFunctions registered;
    return registered;
}

std::mutex& entryMutex()
{
    static std::mutex mutex;
    return mutex;
}

int entries = 0;
void* handle = nullptr;

// The tree's strings are UTF-8 on every platform (a path's string() is the ANSI code page on
// Windows).
std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Where this code was loaded from: the library-attach step of the platforms that have one.
struct LoadLocation {
    std::string moduleFolder;
    std::string bundleFolder;

    LoadLocation()
    {
        try {
            namespace fs = std::filesystem;
            const fs::path loaded = platform::loadedModuleFile(reinterpret_cast<const void*>(&entryMutex));
            if (loaded.empty())
                return;
            const fs::path file = fs::absolute(loaded).lexically_normal();
            const fs::path folder = file.parent_path();
            moduleFolder = utf8(folder);
            if (folder.parent_path().filename() == "Contents")
                bundleFolder = utf8(folder.parent_path().parent_path());
        } catch (...) {
            moduleFolder.clear();
            bundleFolder.clear();
        }
    }
};

const LoadLocation loadLocation;

} // namespace

ModuleInitializer::ModuleInitializer(ModuleFunction function)
{
    if (function != nullptr)
        functions().initializers.push_back(function);
}

ModuleTerminator::ModuleTerminator(ModuleFunction function)
{
    if (function != nullptr)
        functions().terminators.push_back(function);
}

bool enter(void* libraryHandle)
{
    std::lock_guard lock(entryMutex());
    if (++entries == 1) {
        handle = libraryHandle;
        try {
            for (ModuleFunction function : functions().initializers)
                function();
        } catch (...) {
            // A module that could not initialise is not entered.
            entries = 0;
            handle = nullptr;
            return false;
        }
    }
    return true;
}

bool exit()
{
    std::lock_guard lock(entryMutex());
    if (entries == 0)
        return false;
    if (--entries == 0) {
        const auto& terminators = functions().terminators;
        try {
            std::for_each(terminators.rbegin(), terminators.rend(), [](ModuleFunction function) { function(); });
        } catch (...) {
            handle = nullptr;
            return false;
        }
        handle = nullptr;
    }
    return true;
}

int entryCount()
{
    std::lock_guard lock(entryMutex());
    return entries;
}

void* libraryHandle()
{
    std::lock_guard lock(entryMutex());
    return handle;
}

const std::string& moduleFolder()
{
    return loadLocation.moduleFolder;
}

const std::string& bundleFolder()
{
    return loadLocation.bundleFolder;
}

} // namespace olventra::vst3::module
