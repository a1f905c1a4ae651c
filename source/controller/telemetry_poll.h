#pragma once

#include "telemetry/packet.h"

#include "pluginterfaces/base/funknown.h"

namespace olventra::vst3 {

// The controller's telemetry as a private VST 3 interface, so that a host outside the plug-in
// (olventra-host) reaches it through queryInterface on the bundle's own controller instead of
// linking the controller's code.
class ITelemetryPoll : public Steinberg::FUnknown
{
public:
    // What the editor's timer does: announces (interest true) or withdraws telemetry interest and
    // fills `out` with the newest packet. kResultTrue when `out` changes the picture,
    // kResultFalse when it does not, kInvalidArgument for a null `out`.
    virtual Steinberg::tresult PLUGIN_API pollTelemetry(Steinberg::TBool interest, visual::Packet* out) = 0;

    // Generated once for this interface; never reused for another.
    inline static const Steinberg::FUID iid{0x5B1E0C93, 0x4F6A42D8, 0x9C3E71A2, 0x0D8B64F5};
};

} // namespace olventra::vst3
