#pragma once

#include <cstdint>

namespace olventra::vst3 {

// The editor's one double-click rule (X has no system setting for it): a second press of the
// primary button within 500 ms and 4 pixels of the first is a double-click, on the grip and on
// the dials alike. A third press starts a new pair.
class DoubleClick
{
public:
    static constexpr std::uint32_t maxIntervalMs = 500;
    static constexpr std::int32_t maxDistance = 4;

    // A press at input time `time` (ms, wrapping) and window pixel (x, y); true when it completes
    // a double-click.
    bool press(std::uint32_t time, std::int32_t x, std::int32_t y);
    void forget() { pending_ = false; }

private:
    bool pending_ = false;
    std::uint32_t time_ = 0;
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
};

} // namespace olventra::vst3
