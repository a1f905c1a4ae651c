#include "host/editor_size.h"

#include "host/tool_error.h"

#include <string>

namespace olventra::host {

using namespace Steinberg;

namespace {

std::string sizeText(std::int32_t width, std::int32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

void requireEditorSize(IPlugView& view, std::int32_t width, std::int32_t height)
{
    ViewRect fitted(0, 0, width, height);
    if (view.checkSizeConstraint(&fitted) != kResultTrue)
        throw UsageError("--size " + sizeText(width, height) + ": the editor cannot be resized");
    if (fitted.getWidth() != width || fitted.getHeight() != height)
        throw UsageError("--size " + sizeText(width, height) + " is not a size the editor takes; the nearest is " +
                         sizeText(fitted.getWidth(), fitted.getHeight()));
}

} // namespace olventra::host
