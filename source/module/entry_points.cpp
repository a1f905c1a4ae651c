// The three functions a VST 3 host looks up in the module. Nothing else is exported.
#include "module/factory_builder.h"
#include "sdk/module_entry.h"
#include "sdk/module_factory.h"

extern "C" {

SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle)
{
    return olventra::vst3::module::enter(sharedLibraryHandle);
}

SMTG_EXPORT_SYMBOL bool ModuleExit()
{
    return olventra::vst3::module::exit();
}

SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return olventra::vst3::module::acquireFactory(&olventra::vst3::module::buildFactory);
}

} // extern "C"
