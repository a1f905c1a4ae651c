#pragma once

#include "pluginterfaces/base/funknown.h"

namespace olventra::vst3 {

// The editor view's offscreen frame as a private VST 3 interface, so that a host outside the
// plug-in (olventra-host snapshot) draws the bundle's own editor without a window and without
// linking the editor's code.
class IEditorSnapshot : public Steinberg::FUnknown
{
public:
    // Runs one timer step as if the view were on screen (telemetry is polled and the newest packet
    // shown), then paints the whole frame at width × height into `pixels`: ARGB32, premultiplied,
    // native byte order, `stride` bytes per row. `telemetryShown` (may be null) tells whether the
    // frame shows a telemetry packet. kResultTrue when painted; kResultFalse for a size the editor
    // does not take, while the view is attached to a window, or when no frame can be made;
    // kInvalidArgument for null pixels or a stride shorter than a row. Telemetry interest stays
    // announced until the view is released.
    virtual Steinberg::tresult PLUGIN_API snapshotFrame(Steinberg::int32 width, Steinberg::int32 height,
                                                        Steinberg::int32 stride, void* pixels,
                                                        Steinberg::TBool* telemetryShown) = 0;

    // Generated once for this interface; never reused for another.
    inline static const Steinberg::FUID iid{0x2C7D91E4, 0x83B54F06, 0xA1E9D35C, 0x6F0B28A7};
};

} // namespace olventra::vst3
