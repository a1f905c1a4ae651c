#pragma once

#include "hosting/ref_counted.h"

#include "pluginterfaces/vst/ivsthostapplication.h"

#include <string>

namespace olventra::hosting {

// The host context handed to plug-in classes in initialize (and to the factory): names the host
// and makes messages and attribute lists on request.
class HostApplication final : public RefCounted<Steinberg::Vst::IHostApplication> {
public:
    explicit HostApplication(std::u16string name = u"olventra-host");

    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    // Creates an IMessage (HostMessage) or an IAttributeList (HostAttributeList); the class ID and
    // interface ID must both name the same one of the two. Anything else: kNoInterface.
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override { return answer(iid, obj); }

private:
    std::u16string name_;
};

} // namespace olventra::hosting
