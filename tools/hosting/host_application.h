#pragma once

#include "hosting/ref_counted.h"

#include "pluginterfaces/vst/ivsthostapplication.h"

#include <string>

namespace olventra::hosting {

// The host context handed to plug-in classes in initialize (and to the factory): names the host
// and makes messages and attribute lists on request.
//
// Why not the SDK's hostclasses HostApplication: it is not reference-counted (addRef and release
// return 1, so it must outlive every plug-in by other means), names itself with a fixed text,
// and makes the SDK's attribute lists (see host_message.h for why those are not used).
class HostApplication final : public RefCounted<Steinberg::Vst::IHostApplication>
{
public:
    explicit HostApplication(std::u16string name = u"olventra-host");

    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    // Creates an IMessage (HostMessage) or an IAttributeList (HostAttributeList); the class ID and
    // interface ID must both name the same one of the two. Anything else: kNoInterface.
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        return answer(iid, obj);
    }

private:
    std::u16string name_;
};

} // namespace olventra::hosting
