// The interface ID of the host's frame (IPlugFrame), which Debian's SDK subset declares but never
// defines; every platform's hosts hand one to the view.
#include "pluginterfaces/gui/iplugview.h"

namespace Steinberg {

const FUID IPlugFrame::iid(IPlugFrame_iid);

} // namespace Steinberg
