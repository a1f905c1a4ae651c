#include "hosting/host_application.h"

#include "hosting/host_message.h"

#include <algorithm>
#include <new>

namespace olventra::hosting {

using namespace Steinberg;

HostApplication::HostApplication(std::u16string name) : name_(std::move(name)) {}

tresult PLUGIN_API HostApplication::getName(Vst::String128 name)
{
    if (name == nullptr)
        return kInvalidArgument;
    const std::size_t count = std::min<std::size_t>(name_.size(), 127);
    std::copy_n(name_.data(), count, name);
    name[count] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance(TUID cid, TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr)
        return kInvalidArgument;
    try {
        if (FUnknownPrivate::iidEqual(cid, Vst::IMessage::iid) && FUnknownPrivate::iidEqual(iid, Vst::IMessage::iid)) {
            *obj = static_cast<Vst::IMessage*>(new HostMessage);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual(cid, Vst::IAttributeList::iid) &&
            FUnknownPrivate::iidEqual(iid, Vst::IAttributeList::iid)) {
            *obj = static_cast<Vst::IAttributeList*>(new HostAttributeList);
            return kResultOk;
        }
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return kNoInterface;
}

} // namespace olventra::hosting
