#pragma once

#include "pluginterfaces/base/funknown.h"

#include <atomic>

namespace olventra::hosting {

// Reference counting for the host's own heap objects: created with one reference, deleted with
// the last. Derive as `RefCounted<Interface>` and answer queryInterface yourself.
template <typename Interface>
class RefCounted : public Interface
{
public:
    Steinberg::uint32 PLUGIN_API addRef() override { return references_.fetch_add(1) + 1; }
    Steinberg::uint32 PLUGIN_API release() override
    {
        const Steinberg::uint32 remaining = references_.fetch_sub(1) - 1;
        if (remaining == 0)
            delete this;
        return remaining;
    }
    virtual ~RefCounted() = default;

protected:
    // Answers FUnknown and `Interface` itself.
    Steinberg::tresult answer(const Steinberg::TUID iid, void** obj)
    {
        if (obj == nullptr)
            return Steinberg::kInvalidArgument;
        if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid) ||
            Steinberg::FUnknownPrivate::iidEqual(iid, Interface::iid)) {
            addRef();
            *obj = static_cast<Interface*>(this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

private:
    std::atomic<Steinberg::uint32> references_{1};
};

} // namespace olventra::hosting
