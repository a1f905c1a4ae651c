#pragma once

#include <cstdint>
#include <optional>

namespace olventra::vst3 {

// The editor never acts on a plain Space: hosts start and stop playback with it. Space pressed
// in our window is passed on to the host's top-level window as exactly one press while the key
// is held and one release, also a synthetic one when focus goes or the editor closes, so the
// host never sees Space stuck down. Windows are X window ids.
class SpaceForwarding
{
public:
    // A plain Space key-down: the window to send the press to, or nothing when it is an
    // auto-repeat or a press is already outstanding (both swallowed).
    std::optional<std::uint32_t> press(bool repeat, std::uint32_t hostWindow) const;
    // The press reached `hostWindow`; its release is now owed.
    void pressSent(std::uint32_t hostWindow) { target_ = hostWindow; }

    // Space key-up, focus loss or closing: the window owed a release, if any. Clears it.
    std::optional<std::uint32_t> release();

    bool outstanding() const { return target_.has_value(); }

private:
    std::optional<std::uint32_t> target_;
};

} // namespace olventra::vst3
