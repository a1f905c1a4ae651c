#include "editor/key_space_forwarding.h"

namespace olventra::vst3 {

std::optional<std::uint32_t> SpaceForwarding::press(bool repeat, std::uint32_t hostWindow) const
{
    if (repeat || target_ || hostWindow == 0) {
        return std::nullopt;
    }
    return hostWindow;
}

std::optional<std::uint32_t> SpaceForwarding::release()
{
    const auto owed = target_;
    target_.reset();
    return owed;
}

} // namespace olventra::vst3
