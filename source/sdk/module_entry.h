#pragma once

#include <string>

// The module entry machinery: what the exported entry pair (ModuleEntry and ModuleExit on Linux,
// InitDll and ExitDll on Windows) does, and what the module remembers about where it was loaded
// from (folders as UTF-8).
namespace olventra::vst3::module {

using ModuleFunction = void (*)();

// Registers a function to run on the module's first entry. Construct as a namespace-scope static.
struct ModuleInitializer {
    explicit ModuleInitializer(ModuleFunction function);
};

// Registers a function to run on the module's last exit (in reverse order of registration).
struct ModuleTerminator {
    explicit ModuleTerminator(ModuleFunction function);
};

// ModuleEntry: counts the entry; the first one remembers the host's library handle and runs the
// initialisation functions. Returns true.
bool enter(void* libraryHandle);

// ModuleExit: counts the exit; the last one runs the termination functions and forgets the
// handle. Returns true, or false for an exit without a matching entry (the count stays at 0).
bool exit();

// Entries not yet matched by an exit.
int entryCount();

// The handle the host passed to the first ModuleEntry; null outside entry/exit.
void* libraryHandle();

// The absolute folder that holds the module's shared object, found when the library was loaded;
// empty when it could not be determined.
const std::string& moduleFolder();

// The bundle folder (the one above "Contents") when the module sits in a bundle; otherwise empty.
const std::string& bundleFolder();

} // namespace olventra::vst3::module
