// The Windows module entry pair: the host calls InitDll after LoadLibrary and ExitDll before
// FreeLibrary. The loader's attach notification gives the module's own handle, which InitDll
// hands on as the library handle (the host passes none on Windows).
#include "sdk/module_entry.h"

#include "pluginterfaces/base/fplatform.h"

#include <windows.h>

namespace {

HINSTANCE moduleInstance = nullptr;

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        moduleInstance = instance;
    return TRUE;
}

SMTG_EXPORT_SYMBOL bool InitDll()
{
    return olventra::vst3::module::enter(moduleInstance);
}

SMTG_EXPORT_SYMBOL bool ExitDll()
{
    return olventra::vst3::module::exit();
}

} // extern "C"
