// Interface IDs of the view-hosting interfaces that Debian's SDK subset declares but never
// defines, on Linux: the host's run loop and the handlers we register with it (the frame's is in
// plug_frame_iid.cpp). Compiled into the vst3sdk library next to the plug-in view's own ID.
#include "pluginterfaces/gui/iplugview.h"

namespace Steinberg {

namespace Linux {

const FUID IRunLoop::iid(IRunLoop_iid);
const FUID ITimerHandler::iid(ITimerHandler_iid);
const FUID IEventHandler::iid(IEventHandler_iid);

} // namespace Linux

} // namespace Steinberg
