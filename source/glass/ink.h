#pragma once

#include <array>
#include <cstdint>

namespace ruroz::vivored_control {

// A colour as signed channel values red, green, blue, each normally 0..255.
struct Ink {
    std::int32_t r = 0;
    std::int32_t g = 0;
    std::int32_t b = 0;
    friend constexpr bool operator==(const Ink&, const Ink&) = default;
};

inline constexpr std::array<Ink, 8> rainbow{{{255, 43, 109},
                                             {255, 113, 25},
                                             {248, 207, 36},
                                             {111, 226, 41},
                                             {22, 223, 135},
                                             {12, 195, 245},
                                             {58, 93, 255},
                                             {164, 63, 255}}};

// The dial's resting hue and the two it cycles through while dragged.
inline constexpr std::array<Ink, 3> held{{{61, 131, 247}, {169, 92, 234}, {43, 204, 174}}};

// Heights of a jagged profile, sampled at teethAt.
inline constexpr std::array<double, 15> teethTable{-0.17,  -0.061, -0.135, -0.035, -0.013, 0.094, 0.046, -0.101,
                                                   -0.068, 0.058,  -0.012, 0.117,  0.061,  0.132, 0.09};
inline constexpr std::array<double, 15> teethAt{-1.55, -1.19, -0.94, -0.79, -0.56, -0.44, -0.2, -0.035,
                                                0.14,  0.37,  0.505, 0.64,  0.92,  1.15,  1.55};

// Per-channel blend a + (b - a)·f, f clamped to [0, 1] (NaN counts as 0), rounded to nearest.
Ink mix(Ink a, Ink b, double f);

// A cyclic rainbow: whole numbers land on the rainbow entries, 8 steps per cycle.
Ink spectral(double x);

// The jagged profile: linear between the samples, flat beyond the ends.
double teeth(double x);

// Opaque 0xFFrrggbb of an Ink, channels clamped to 0..255.
std::uint32_t opaque(Ink ink);

} // namespace ruroz::vivored_control
