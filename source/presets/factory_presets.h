#pragma once

#include "params/parameter_table.h"
#include "params/settings.h"

#include <array>
#include <cstddef>

namespace olventra::presets {

// One built-in preset: the name shown in the header and the browser, a one-line usage hint, and
// the twelve normalized values.
struct FactoryPreset {
    const char16_t* name;
    const char16_t* hint;
    Settings values;
};

inline constexpr std::size_t factoryPresetCount = 17;
inline constexpr int defaultPresetId = 0;
inline constexpr int startHerePresetId = 1;

namespace detail {

// Plain values in each parameter's own unit; switches are 0 or 1, Style 0 Clean and 1 Level.
struct PlainPreset {
    const char16_t* name;
    const char16_t* hint;
    std::array<double, parameterCount> plain;
};

constexpr Settings normalize(const std::array<double, parameterCount>& plain)
{
    Settings out{};
    for (int i = 0; i < parameterCount; ++i) {
        const auto& info = vst3::params[static_cast<std::size_t>(i)];
        out[static_cast<std::size_t>(i)] =
            (plain[static_cast<std::size_t>(i)] - info.minimum) / (info.maximum - info.minimum);
    }
    return out;
}

// Columns: Threshold, Ratio, Knee, Attack, Release, Mix, Makeup, Range, External Key, Bypass,
// Key Low Cut, Style. The dashes in the hints are en dashes.
inline constexpr std::array<PlainPreset, factoryPresetCount> plainFactoryPresets{{
    {u"DEFAULT", u"Unity reset. Choose Start Here for compression.", {0, 1, 0, 10, 100, 100, 0, 60, 0, 0, 0, 0}},
    {u"Start Here", u"Start at 2\u20134 dB GR on the loudest notes.", {-18, 2, 6, 15, 110, 100, 0, 8, 0, 0, 0, 0}},
    {u"Vocal Leveling",
     u"Aim for 3\u20135 dB GR across loud phrases.",
     {-22, 2.5, 9, 15, 175, 100, 0, 12, 0, 0, 90, 0}},
    {u"Vocal Peaks", u"Aim for 2\u20134 dB GR on loud syllables only.", {-11, 4, 4, 1.5, 65, 100, 0, 7, 0, 0, 100, 0}},
    {u"Speech Evenness", u"Aim for 3\u20136 dB GR on loud words.", {-23, 3, 8, 9, 155, 100, 0, 13, 0, 0, 110, 0}},
    {u"Bass Leveling", u"Aim for 3\u20136 dB GR on loud notes.", {-20, 3, 6, 22, 160, 100, 0, 12, 0, 0, 0, 0}},
    {u"Bass Attack", u"Aim for 2\u20134 dB GR behind each attack.", {-17, 3, 5, 28, 115, 100, 0, 8, 0, 0, 0, 0}},
    {u"Drum Punch", u"Aim for 3\u20135 dB GR after each transient.", {-19, 4, 4, 24, 90, 100, 0, 11, 0, 0, 70, 0}},
    {u"Drum Peak Control",
     u"Aim for 2\u20135 dB GR on the hardest hits.",
     {-12, 6, 3, 0.7, 55, 100, 0, 10, 0, 0, 0, 0}},
    {u"Parallel Drums", u"Crush the wet path; blend to taste.", {-30, 9, 4, 5, 85, 38, 0, 22, 0, 0, 40, 0}},
    {u"Percussion Tame", u"Aim for 2\u20134 dB GR on sharp hits.", {-17, 3, 5, 2, 52, 100, 0, 8, 0, 0, 50, 0}},
    {u"Gentle Bus Glue",
     u"Aim for 1\u20132 dB GR, only at louder moments.",
     {-16, 1.6, 9, 28, 160, 100, 0, 4, 0, 0, 110, 0}},
    {u"Mix Bus Control",
     u"Aim for 1\u20132 dB GR; compare level-matched.",
     {-13, 1.4, 8, 38, 220, 100, 0, 3, 0, 0, 130, 0}},
    {u"Synth Pad Control", u"Aim for 2\u20134 dB GR on swells.", {-23, 2.5, 10, 28, 260, 100, 0, 9, 0, 0, 100, 0}},
    {u"Kick Key Ducking",
     u"Route kick to External Key; aim for 4\u20138 dB GR.",
     {-23, 5, 4, 2, 135, 100, 0, 10, 1, 0, 0, 0}},
    {u"Level Vocal Phrases",
     u"Level style: aim for 3\u20136 dB GR on held vowels.",
     {-22, 3, 8, 12, 125, 100, 0, 10, 0, 0, 90, 1}},
    {u"Level Sustained Bass",
     u"Level style: aim for 3\u20135 dB GR on held notes.",
     {-21, 3, 7, 16, 130, 100, 0, 9, 0, 0, 0, 1}},
}};

constexpr std::array<FactoryPreset, factoryPresetCount> buildFactoryPresets()
{
    std::array<FactoryPreset, factoryPresetCount> out{};
    for (std::size_t i = 0; i < factoryPresetCount; ++i) {
        out[i] = {plainFactoryPresets[i].name, plainFactoryPresets[i].hint, normalize(plainFactoryPresets[i].plain)};
    }
    return out;
}

} // namespace detail

// The seventeen built-in presets in their fixed order; the position is the preset id.
inline constexpr std::array<FactoryPreset, factoryPresetCount> factoryPresets = detail::buildFactoryPresets();

// The gentle 2:1 glue setting that the demo, the benchmarks and the golden test share.
inline constexpr const Settings& startHereSettings = factoryPresets[startHerePresetId].values;

} // namespace olventra::presets
