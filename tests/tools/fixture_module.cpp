// Stand-in modules for the loader's failure paths, built once per FIXTURE_KIND:
// 1 refuses ModuleEntry, 2 gives no factory, 3 exports none of the entry points.
#include "pluginterfaces/base/ipluginbase.h"

#include <cstdlib>

extern "C" {

#if FIXTURE_KIND == 1 || FIXTURE_KIND == 2

SMTG_EXPORT_SYMBOL bool ModuleEntry(void*)
{
    return FIXTURE_KIND != 1;
}

// Leaves a trace that outlives the library, so a test can see that the loader balanced its entry.
SMTG_EXPORT_SYMBOL bool ModuleExit()
{
    setenv("OLVENTRA_FIXTURE_EXITED", "1", 1);
    return true;
}

SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return nullptr;
}

#else

SMTG_EXPORT_SYMBOL int unrelatedFunction()
{
    return 0;
}

#endif

} // extern "C"
