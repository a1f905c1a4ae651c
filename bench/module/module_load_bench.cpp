// What a host waits for when it loads the plug-in: the module through its entry points, then
// both halves created, initialised, connected and given the component's state.
#include "hosting/plugin_instance.h"
#include "hosting/plugin_module.h"

#include <benchmark/benchmark.h>

namespace {

using olventra::hosting::PluginInstance;
using olventra::hosting::PluginModule;

const char* const bundle = OLVENTRA_BUNDLE_PATH;

// dlopen + ModuleEntry + GetPluginFactory, then release, ModuleExit and dlclose.
void loadModule(benchmark::State& state)
{
    for (auto _ : state) {
        auto module = PluginModule::load(bundle);
        benchmark::DoNotOptimize(module->factory());
    }
}
BENCHMARK(loadModule)->Unit(benchmark::kMillisecond);

// The whole start-up: module loaded and both halves ready; target under 10 ms.
void loadModuleAndInitializeBothHalves(benchmark::State& state)
{
    for (auto _ : state) {
        auto module = PluginModule::load(bundle);
        PluginInstance plugin(*module);
        benchmark::DoNotOptimize(plugin.controller());
    }
}
BENCHMARK(loadModuleAndInitializeBothHalves)->Unit(benchmark::kMillisecond);

// A further instance from a module that is already loaded.
void initializeBothHalves(benchmark::State& state)
{
    auto module = PluginModule::load(bundle);
    for (auto _ : state) {
        PluginInstance plugin(*module);
        benchmark::DoNotOptimize(plugin.controller());
    }
}
BENCHMARK(initializeBothHalves)->Unit(benchmark::kMicrosecond);

} // namespace
