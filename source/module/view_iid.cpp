// The SDK's edit controller refers to the plug-in view's interface ID, which the SDK subset never
// defines. Weak, so that a definition elsewhere in the link takes precedence without a clash.
#include "pluginterfaces/gui/iplugview.h"

namespace Steinberg {

__attribute__((weak)) const FUID IPlugView::iid(IPlugView_iid);

} // namespace Steinberg
