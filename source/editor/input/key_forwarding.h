#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace olventra::vst3 {

// Keys the editor does not use belong to the host: a plain Space starts and stops playback, and
// Escape, Ctrl+S, the F-keys, letters and Delete are the host's shortcuts. Such a key pressed in
// our window goes on to the host's top-level window as exactly one press while the key is held,
// and exactly one release: the key's own, or a synthetic one when the focus goes or the editor
// closes, so the host never sees a key stuck down. Keys are told apart by their X key code, so
// other keys pressed and released meanwhile never take a held key's release. Windows are X
// window ids.
class KeyForwarding
{
public:
    // A release the host is owed: where the press went, and the key as it was pressed.
    struct Owed {
        std::uint32_t window = 0;
        std::uint8_t code = 0;
        std::uint16_t state = 0;
    };

    // A key-down the editor did not take: the window to pass it on to, or nothing when it is an
    // auto-repeat, the key's press is already outstanding (both swallowed), the key has no code
    // (the host delivered it itself) or there is no host window.
    std::optional<std::uint32_t> press(std::uint8_t code, bool repeat, std::uint32_t hostWindow) const;
    // The press reached `window`; its release is now owed.
    void pressSent(std::uint8_t code, std::uint16_t state, std::uint32_t window);

    // The key's own release: what is owed for it, if anything. Clears it.
    std::optional<Owed> release(std::uint8_t code);
    // Focus loss or closing: every release owed, in key code order. Clears them.
    std::vector<Owed> releaseAll();

    bool outstanding(std::uint8_t code) const { return owed_[code].window != 0; }
    bool anyOutstanding() const;

private:
    std::array<Owed, 256> owed_{};
};

} // namespace olventra::vst3
