#pragma once

#include <cstdint>

namespace olventra::testing {

// Points inside the flat fills of the resting frame at 1120 × 680 (no packet yet, nothing
// hovered or open), in design units, with the colour the Linux frame has there as 0xAARRGGBB.
// Each point lies at least a few pixels inside its region, so a backend that draws edges
// differently (Wine draws no antialiasing) still agrees on them; both platforms check them, so
// the table follows the Linux frame.
struct FillProbe {
    const char* where;
    double x, y;
    std::uint32_t colour;
};

inline constexpr FillProbe frameFills[] = {
    {"header background", 150, 8, 0xff242526},
    {"preset name cell, top", 470, 8, 0xff0e0f11},
    {"preset name cell, bottom", 555, 50, 0xff0e0f11},
    {"save button cell", 340, 48, 0xff242526},
    {"next preset button cell", 700, 30, 0xff242526},
    {"logo mark", 30, 38, 0xff5dd5c1},
    {"graph backdrop, top", 60, 100, 0xff16202b},
    {"graph backdrop, waveform band", 60, 250, 0xff151d27},
    {"graph backdrop, reduction band", 600, 460, 0xff121822},
    {"right column", 1080, 300, 0xff191b22},
    {"dial row background", 10, 545, 0xff242526},
    {"between dials", 150, 600, 0xff242526},
    {"threshold dial face", 86.8, 598, 0xff2d2e2f},
    {"threshold dial face, above the value", 86.8, 565, 0xff343535},
    {"ratio dial face", 260, 600, 0xff2c2d2e},
    {"mix dial face", 781, 598, 0xff2d2e2f},
    {"makeup dial face", 955, 600, 0xff2c2d2e},
    {"status line area", 1000, 670, 0xff242526},
};

} // namespace olventra::testing
