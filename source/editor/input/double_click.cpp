#include "editor/input/double_click.h"

#include <cstdlib>

namespace olventra::vst3 {

bool DoubleClick::press(std::uint32_t time, std::int32_t x, std::int32_t y)
{
    // Unsigned subtraction keeps the interval right across the server clock's wrap.
    const bool second =
        pending_ && time - time_ <= maxIntervalMs && std::abs(x - x_) <= maxDistance && std::abs(y - y_) <= maxDistance;
    pending_ = !second;
    time_ = time;
    x_ = x;
    y_ = y;
    return second;
}

} // namespace olventra::vst3
