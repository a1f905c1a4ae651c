#include "sdk/module_factory.h"

#include <mutex>

namespace olventra::vst3::module {

namespace {

std::mutex& factoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

PluginFactory* shared = nullptr;

void forget(PluginFactory* factory)
{
    std::lock_guard lock(factoryMutex());
    if (shared == factory)
        shared = nullptr;
}

} // namespace

Steinberg::IPluginFactory* acquireFactory(FactoryBuilder build)
{
    std::lock_guard lock(factoryMutex());
    // A factory whose count already reached zero is being destroyed on another thread: it cannot
    // be revived, so a new one takes its place (its destructor will not clear the new one).
    if (shared != nullptr && shared->addRefIfAlive())
        return shared;
    shared = nullptr;
    if (build == nullptr)
        return nullptr;
    PluginFactory* built = nullptr;
    try {
        built = build();
    } catch (...) {
        return nullptr;
    }
    if (built == nullptr)
        return nullptr;
    built->setDestroyedCallback(&forget);
    shared = built;
    return built;
}

} // namespace olventra::vst3::module
