// The factory, the entry point every platform's host looks up. Each platform adds its module
// entry pair (posix/, win32/); nothing else is exported.
#include "module/factory_builder.h"
#include "sdk/module_factory.h"

extern "C" {

SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return olventra::vst3::module::acquireFactory(&olventra::vst3::module::buildFactory);
}

} // extern "C"
