// The Linux module entry pair: the host calls ModuleEntry with its library handle after loading
// the module and ModuleExit before unloading it.
#include "sdk/module_entry.h"

#include "pluginterfaces/base/fplatform.h"

extern "C" {

SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle)
{
    return olventra::vst3::module::enter(sharedLibraryHandle);
}

SMTG_EXPORT_SYMBOL bool ModuleExit()
{
    return olventra::vst3::module::exit();
}

} // extern "C"
