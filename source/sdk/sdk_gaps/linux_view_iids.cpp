// Interface IDs of the view-hosting interfaces that Debian's SDK subset declares but never
// defines: the host's frame and, on Linux, its run loop and the handlers we register with it.
// Compiled into the vst3sdk library next to the plug-in view's own ID.
#include "pluginterfaces/gui/iplugview.h"

namespace Steinberg {

const FUID IPlugFrame::iid(IPlugFrame_iid);

namespace Linux {

const FUID IRunLoop::iid(IRunLoop_iid);
const FUID ITimerHandler::iid(ITimerHandler_iid);
const FUID IEventHandler::iid(IEventHandler_iid);

} // namespace Linux

} // namespace Steinberg
