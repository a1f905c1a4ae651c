#pragma once

#include "hosting/ref_counted.h"

#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace olventra::hosting {

// The host's attribute list: integer, float, string and binary values by name. A value keeps the
// type it was set with; reading it as another type fails (kResultFalse).
//
// Why not the SDK's hostclasses (HostAttributeList, HostMessage): its getString copies without
// terminating a string that does not fit, and its getters do not check the stored type, so a
// plug-in that reads a hostile or mistaken message could read past a buffer or misread a value.
// The telemetry tests send exactly such messages through this host.
class HostAttributeList final : public RefCounted<Steinberg::Vst::IAttributeList>
{
public:
    Steinberg::tresult PLUGIN_API setInt(AttrID id, Steinberg::int64 value) override;
    Steinberg::tresult PLUGIN_API getInt(AttrID id, Steinberg::int64& value) override;
    Steinberg::tresult PLUGIN_API setFloat(AttrID id, double value) override;
    Steinberg::tresult PLUGIN_API getFloat(AttrID id, double& value) override;
    Steinberg::tresult PLUGIN_API setString(AttrID id, const Steinberg::Vst::TChar* string) override;
    // Copies as much as fits into `sizeInBytes`, always terminated.
    Steinberg::tresult PLUGIN_API getString(AttrID id, Steinberg::Vst::TChar* string,
                                            Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API setBinary(AttrID id, const void* data, Steinberg::uint32 sizeInBytes) override;
    // The data stays valid until the attribute is set again or the list is destroyed.
    Steinberg::tresult PLUGIN_API getBinary(AttrID id, const void*& data, Steinberg::uint32& sizeInBytes) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        return answer(iid, obj);
    }

private:
    using Value = std::variant<Steinberg::int64, double, std::u16string, std::vector<unsigned char>>;
    template <typename T>
    const T* find(AttrID id) const;

    std::map<std::string, Value> values_;
};

// The host's message: an ID and an attribute list. Handed to plug-ins by the host context.
class HostMessage final : public RefCounted<Steinberg::Vst::IMessage>
{
public:
    HostMessage();
    ~HostMessage() override;

    Steinberg::FIDString PLUGIN_API getMessageID() override;
    void PLUGIN_API setMessageID(Steinberg::FIDString id) override;
    // Borrowed: valid as long as the message.
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override { return attributes_; }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        return answer(iid, obj);
    }

private:
    bool hasId_ = false;
    std::string id_;
    HostAttributeList* attributes_;
};

} // namespace olventra::hosting
