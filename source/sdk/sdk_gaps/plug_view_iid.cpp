// The SDK's edit controller refers to the plug-in view's interface ID, which Debian's SDK subset
// declares but never defines. Compiled into the vst3sdk library so every user of it links.
#include "pluginterfaces/gui/iplugview.h"

namespace Steinberg {

const FUID IPlugView::iid(IPlugView_iid);

} // namespace Steinberg
