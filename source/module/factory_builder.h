#pragma once

#include "sdk/plugin_factory.h"

namespace olventra::vst3::module {

// Builds the module's factory with its classes registered (one reference, owned by the caller);
// null on failure. Each bundle links exactly one definition.
PluginFactory* buildFactory();

} // namespace olventra::vst3::module
