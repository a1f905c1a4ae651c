#pragma once

#include <cstdint>

namespace olventra::vst3::editor {

// One eased 0-to-1 animation: rises in 290 ms, falls in 385 ms, or pulses up and down in 675 ms.
// Times are tick times in milliseconds.
struct Effect {
    static constexpr double riseMs = 290.0;
    static constexpr double fallMs = 385.0;
    static constexpr double pulseMs = riseMs + fallMs;

    float from = 0.0f;
    float to = 0.0f;
    std::uint64_t start = 0;
    bool pulse = false;

    float value(std::uint64_t now) const;
    bool live(std::uint64_t now) const;
    // Heads for 1 (on) or 0; without `animate` it snaps there.
    void set(bool on, std::uint64_t now, bool animate);
    // Rests at 1 or 0 from `now` on (the system animation setting changed).
    void snap(bool on, std::uint64_t now);

    // How the burn-through highlight draws this animation at `now`.
    struct Phase {
        float progress = 0.0f; // elapsed fraction of the current rise or fall, at most 1
        bool falling = false;
        bool live = false;
        std::uint64_t phaseStart = 0; // seeds the highlight's randomness
    };
    Phase phase(std::uint64_t now) const;
};

} // namespace olventra::vst3::editor
