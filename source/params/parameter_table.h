#pragma once

#include "params/settings.h"

#include <array>
#include <cstdint>

namespace olventra::vst3 {

struct ParameterInfo {
    const char16_t* title;
    const char16_t* units;
    double minimum;         // plain
    double maximum;         // plain
    double defaultPlain;    // plain
    std::int32_t stepCount; // 0 = continuous
};

// The constant table that the controller, the processor and the editor all read.
inline constexpr std::array<ParameterInfo, parameterCount> params{{
    {u"Threshold", u"dB", -80.0, 0.0, 0.0, 0},
    {u"Ratio", u":1", 1.0, 40.0, 1.0, 0},
    {u"Knee", u"dB", 0.0, 36.0, 0.0, 0},
    {u"Attack", u"ms", 0.0, 1000.0, 10.0, 0},
    {u"Release", u"ms", 0.0, 10000.0, 100.0, 0},
    {u"Mix", u"%", 0.0, 100.0, 100.0, 0},
    {u"Makeup", u"dB", -36.0, 36.0, 0.0, 0},
    {u"Range", u"dB", 0.0, 80.0, 60.0, 0},
    {u"External Key", u"", 0.0, 1.0, 0.0, 1},
    {u"Bypass", u"", 0.0, 1.0, 0.0, 1},
    {u"Key Low Cut", u"Hz", 0.0, 400.0, 0.0, 40},
    {u"Style", u"", 0.0, 1.0, 0.0, 1},
}};

} // namespace olventra::vst3
