#include "host/render_extension.h"

namespace olventra::host {

namespace {

std::vector<RenderExtension*>& registry()
{
    static std::vector<RenderExtension*> registered;
    return registered;
}

} // namespace

RenderExtensionRegistration::RenderExtensionRegistration(RenderExtension& extension)
{
    registry().push_back(&extension);
}

const std::vector<RenderExtension*>& renderExtensions()
{
    return registry();
}

} // namespace olventra::host
