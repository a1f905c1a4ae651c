#include "editor/input/key_forwarding.h"

namespace olventra::vst3 {

std::optional<std::uint32_t> KeyForwarding::press(std::uint8_t code, bool repeat, std::uint32_t hostWindow) const
{
    if (repeat || code == 0 || hostWindow == 0 || outstanding(code))
        return std::nullopt;
    return hostWindow;
}

void KeyForwarding::pressSent(std::uint8_t code, std::uint16_t state, std::uint32_t window)
{
    if (code != 0)
        owed_[code] = {window, code, state};
}

std::optional<KeyForwarding::Owed> KeyForwarding::release(std::uint8_t code)
{
    if (!outstanding(code))
        return std::nullopt;
    const Owed owed = owed_[code];
    owed_[code] = {};
    return owed;
}

std::vector<KeyForwarding::Owed> KeyForwarding::releaseAll()
{
    std::vector<Owed> all;
    for (Owed& owed : owed_) {
        if (owed.window != 0) {
            all.push_back(owed);
            owed = {};
        }
    }
    return all;
}

bool KeyForwarding::anyOutstanding() const
{
    for (const Owed& owed : owed_)
        if (owed.window != 0)
            return true;
    return false;
}

} // namespace olventra::vst3
