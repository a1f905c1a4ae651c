#include "hosting/host_message.h"

#include "params/sdk_text.h"

#include <algorithm>
#include <cstring>

namespace olventra::hosting {

using namespace Steinberg;

template <typename T>
const T* HostAttributeList::find(AttrID id) const
{
    if (id == nullptr)
        return nullptr;
    const auto found = values_.find(id);
    return found == values_.end() ? nullptr : std::get_if<T>(&found->second);
}

tresult PLUGIN_API HostAttributeList::setInt(AttrID id, int64 value)
{
    if (id == nullptr)
        return kInvalidArgument;
    values_[id] = value;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getInt(AttrID id, int64& value)
{
    const auto* stored = find<int64>(id);
    if (stored == nullptr)
        return kResultFalse;
    value = *stored;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setFloat(AttrID id, double value)
{
    if (id == nullptr)
        return kInvalidArgument;
    values_[id] = value;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getFloat(AttrID id, double& value)
{
    const auto* stored = find<double>(id);
    if (stored == nullptr)
        return kResultFalse;
    value = *stored;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setString(AttrID id, const Vst::TChar* string)
{
    if (id == nullptr || string == nullptr)
        return kInvalidArgument;
    values_[id] = std::u16string(vst3::fromSdkText(string));
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getString(AttrID id, Vst::TChar* string, uint32 sizeInBytes)
{
    const auto* stored = find<std::u16string>(id);
    if (stored == nullptr || string == nullptr)
        return kResultFalse;
    const std::size_t capacity = sizeInBytes / sizeof(Vst::TChar);
    if (capacity == 0)
        return kResultFalse;
    const std::size_t count = std::min(stored->size(), capacity - 1);
    std::copy_n(stored->data(), count, string);
    string[count] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    if (id == nullptr || (data == nullptr && sizeInBytes != 0))
        return kInvalidArgument;
    const auto* bytes = static_cast<const unsigned char*>(data);
    values_[id] = std::vector<unsigned char>(bytes, bytes + sizeInBytes);
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    const auto* stored = find<std::vector<unsigned char>>(id);
    if (stored == nullptr)
        return kResultFalse;
    data = stored->data();
    sizeInBytes = static_cast<uint32>(stored->size());
    return kResultOk;
}

HostMessage::HostMessage() : attributes_(new HostAttributeList) {}

HostMessage::~HostMessage()
{
    attributes_->release();
}

FIDString PLUGIN_API HostMessage::getMessageID()
{
    return hasId_ ? id_.c_str() : nullptr;
}

void PLUGIN_API HostMessage::setMessageID(FIDString id)
{
    hasId_ = id != nullptr;
    id_ = hasId_ ? id : "";
}

} // namespace olventra::hosting
