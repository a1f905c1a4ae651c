#pragma once

#include "pluginterfaces/base/ipluginbase.h"

#include <atomic>
#include <vector>

namespace olventra::vst3 {

// Creates one instance of a registered class and returns it with one reference held by the
// caller. May return null; must not throw.
using CreateInstanceFunction = Steinberg::FUnknown* (*)(void* context);

// Everything the factory knows about one class: the extended description the host reads and the
// function that makes an instance. `context` is passed to `create` unchanged.
struct ClassDescription {
    Steinberg::PClassInfo2 info;
    CreateInstanceFunction create = nullptr;
    void* context = nullptr;
};

// The module's class factory (versions 1 to 3 of the factory interface). Class descriptions are
// registered once after construction and never change while the factory is shared. Reference
// counted: created with one reference, destroyed when the last one is released.
class PluginFactory final : public Steinberg::IPluginFactory3
{
public:
    // Called from the destructor, so whoever hands the factory out can forget it.
    using DestroyedCallback = void (*)(PluginFactory* factory);

    explicit PluginFactory(const Steinberg::PFactoryInfo& factoryInfo);
    virtual ~PluginFactory();

    PluginFactory(const PluginFactory&) = delete;
    PluginFactory& operator=(const PluginFactory&) = delete;

    // Set before the factory is shared.
    void setDestroyedCallback(DestroyedCallback onDestroyed) { onDestroyed_ = onDestroyed; }

    // Adds a class. Refused (false) without a create function or when the class ID is taken.
    bool registerClass(const ClassDescription& description);

    // Takes a reference only if the factory still has one; false once the last one is gone and
    // the object is on its way to destruction.
    bool addRefIfAlive();

    // IPluginFactory
    Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid,
                                                 void** obj) override;
    // IPluginFactory2
    Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
    // IPluginFactory3
    Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) override;
    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    const ClassDescription* find(Steinberg::int32 index) const;

    std::atomic<Steinberg::uint32> references_{1};
    Steinberg::PFactoryInfo factoryInfo_;
    DestroyedCallback onDestroyed_ = nullptr;
    std::vector<ClassDescription> classes_;
    std::atomic<Steinberg::FUnknown*> hostContext_{nullptr};
};

// Copies an 8-bit (UTF-8) class-info string into a fixed UTF-16 field of `capacity` code units,
// always terminated, truncated at a whole code point. Invalid bytes become U+FFFD.
void copyUtf8ToUtf16(const char* source, Steinberg::char16* target, int capacity);

} // namespace olventra::vst3
