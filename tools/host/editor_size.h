#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <cstdint>

namespace olventra::host {

// Asks the plug-in's view whether it takes width × height as it is (checkSizeConstraint leaves
// it unchanged); throws UsageError naming the nearest size it would take when it does not.
void requireEditorSize(Steinberg::IPlugView& view, std::int32_t width, std::int32_t height);

} // namespace olventra::host
