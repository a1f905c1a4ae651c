#pragma once

#include "sdk/plugin_factory.h"

namespace olventra::vst3::module {

// Builds a new factory with one reference and its classes registered; null on failure.
using FactoryBuilder = PluginFactory* (*)();

// What GetPluginFactory returns: the module's one factory with a reference added for the caller.
// The first call builds it; later calls share it; once its last reference is released the next
// call builds a new one. Null when the builder fails. Thread-safe.
Steinberg::IPluginFactory* acquireFactory(FactoryBuilder build);

} // namespace olventra::vst3::module
