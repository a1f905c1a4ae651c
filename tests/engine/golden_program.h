#pragma once

// The varied program and the table of settings that the golden test and the oracle comparison
// both render. The program is built from +, -, *, / only, so it is the same on every machine
// whatever its math library.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "engine/frame.h"
#include "params/controls.h"
#include "params/decode.h"
#include "presets/factory_presets.h"

namespace olventra::golden {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Deterministic noise, the same on every platform.
class Lcg
{
public:
    double next()
    {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state_ >> 11) * 0x1.0p-52 - 1.0;
    }

private:
    std::uint64_t state_ = 0x9e3779b97f4a7c15ull;
};

// sin(x) from basic operations: reduced to [-pi/2, pi/2], then a Taylor polynomial. Accurate to
// about 1e-7, which is plenty for a test signal, and identical everywhere.
inline double sine(double x)
{
    constexpr double pi = 3.14159265358979323846;
    double r = x - 2.0 * pi * static_cast<double>(static_cast<std::int64_t>(x / (2.0 * pi)));
    if (r > pi)
        r -= 2.0 * pi;
    if (r < -pi)
        r += 2.0 * pi;
    if (r > pi / 2)
        r = pi - r;
    if (r < -pi / 2)
        r = -pi - r;
    const double r2 = r * r;
    return r * (1.0 - r2 / 6.0 * (1.0 - r2 / 20.0 * (1.0 - r2 / 42.0 * (1.0 - r2 / 72.0 * (1.0 - r2 / 110.0)))));
}

struct Program {
    std::vector<Stereo> input;
    std::vector<Key> key;
};

// Segments of 1/8 of the program each: loud partials under a swell, a quiet passage, exact
// silence, drum-like noise bursts, tiny (subnormal) values, a ramp from quiet to very loud with
// some non-finite and huge samples, a steady loud sine, and silence again. The key is a different
// mix that goes missing for a while in the middle.
inline Program makeProgram(double rate, std::size_t frames)
{
    Program p;
    p.input.resize(frames);
    p.key.resize(frames);
    Lcg noise;
    const std::size_t segment = frames / 8;
    const std::size_t burstPeriod = static_cast<std::size_t>(rate * 0.05);
    const double burstDecay = 1.0 - 80.0 / rate; // about e^(-80 t)
    double burst = 1.0;
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / rate;
        const std::size_t part = n / segment;
        const double fraction = static_cast<double>(n % segment) / static_cast<double>(segment);
        double l = 0.0;
        double r = 0.0;
        switch (part) {
        case 0: {
            const double swell = 0.2 + 0.8 * std::fabs(sine(t * 9.0));
            l = swell * (0.5 * sine(t * 1500.0) + 0.3 * sine(t * 8300.0));
            r = swell * (0.5 * sine(t * 1400.0) + 0.2 * sine(t * 14900.0));
            break;
        }
        case 1:
            l = 0.01 * sine(t * 2000.0);
            r = 0.02 * noise.next();
            break;
        case 2:
            break; // exact silence
        case 3: {
            burst = (n % burstPeriod == 0) ? 1.0 : burst * burstDecay;
            l = burst * noise.next();
            r = burst * (0.7 * noise.next() + 0.3 * sine(t * 600.0));
            break;
        }
        case 4:
            l = 1e-310 * noise.next();
            r = (n % 7 == 0) ? 1e-40 : 0.0;
            break;
        case 5: {
            // From -60 dBFS to about +10 dBFS.
            const double gain = 0.001 + 3.16 * fraction * fraction * fraction;
            l = gain * sine(t * 3000.0);
            r = gain * sine(t * 2200.0);
            if (n % 997 == 0)
                l = kNaN;
            if (n % 1499 == 0)
                r = -kInf;
            if (n % 2003 == 0)
                l = 1e39;
            break;
        }
        case 6:
            l = r = 0.7 * sine(t * 2500.0);
            break;
        default:
            break; // silence again: release and flushing
        }
        p.input[n] = {l, r};
        const bool keyMissing = part == 3 && (n % segment) > segment / 2;
        p.key[n] = {0.6 * r + 0.3 * sine(t * 200.0) * (part % 2 ? 1.0 : 0.1), 0.6 * l, !keyMissing};
    }
    return p;
}

// The shared "Start Here" preset: gentle 2:1 glue with an 8 dB range.
inline Controls startHere()
{
    Controls c = vst3::decode(presets::startHereSettings);
    return c;
}

struct Change {
    double at; // fraction of the program
    std::function<void(Controls&)> apply;
};

struct GoldenCase {
    std::string name;
    double rate;
    std::function<void(Controls&)> setup;
    std::vector<Change> changes;
    bool meter;
    bool automateEveryFrame; // threshold and attack ramps in the middle quarter, configure per frame
    std::uint64_t hash;
};

inline void PrintTo(const GoldenCase& g, std::ostream* os)
{
    *os << g.name;
}

// Renders a case: `configure(controls, reset)` for every (re)configuration, `step(n, input, key,
// meter)` for every frame, in the order an engine would see them.
template <class Configure, class Step>
void drive(const GoldenCase& g, Configure&& configure, Step&& step)
{
    const std::size_t frames = static_cast<std::size_t>(g.rate * 0.6);
    const Program program = makeProgram(g.rate, frames);
    Controls c = startHere();
    g.setup(c);
    configure(c, true);
    std::size_t nextChange = 0;
    for (std::size_t n = 0; n < frames; ++n) {
        const double at = static_cast<double>(n) / static_cast<double>(frames);
        while (nextChange < g.changes.size() && at >= g.changes[nextChange].at) {
            g.changes[nextChange++].apply(c);
            configure(c, false);
        }
        if (g.automateEveryFrame && at >= 0.375 && at < 0.625) {
            const double ramp = (at - 0.375) / 0.25;
            Controls automated = c;
            automated.threshold = static_cast<float>(c.threshold - 20.0 * ramp);
            automated.attack = c.attack + 30.0 * ramp;
            automated.release = c.release + 200.0 * ramp;
            configure(automated, false);
        }
        step(n, program.input[n], program.key[n], g.meter);
    }
}

inline const auto noChange = [](Controls&) {};

inline std::vector<GoldenCase> goldenCases()
{
    return {
        {"start_here_metered", 48000.0, noChange, {}, true, false, 0xcfcd0af827b84b20ull},
        {"start_here_unmetered", 48000.0, noChange, {}, false, false, 0x8243407d64532081ull},
        {"hard_knee_fast",
         48000.0,
         [](Controls& c) {
             c.knee = 0.0f;
             c.ratio = 4.0f;
             c.range = 60.0;
             c.attack = 0.0;
             c.release = 50.0;
         },
         {},
         true,
         false,
         0x0f94a9e4ee34dc79ull},
        {"wide_knee_mix_makeup",
         48000.0,
         [](Controls& c) {
             c.knee = 24.0f;
             c.ratio = 8.0f;
             c.threshold = -30.0f;
             c.mix = 0.6;
             c.makeup = 6.0;
             c.range = 40.0;
         },
         {},
         true,
         false,
         0xae9a4730af141affull},
        {"instant_detector",
         48000.0,
         [](Controls& c) {
             c.attack = 0.0;
             c.release = 0.0;
             c.range = 80.0;
         },
         {},
         true,
         false,
         0xf3c9684863e35e02ull},
        {"level_style",
         48000.0,
         [](Controls& c) {
             c.levelStyle = true;
             c.range = 30.0;
         },
         {},
         true,
         false,
         0x3de47ed7a3c2c291ull},
        {"style_switches",
         48000.0,
         noChange,
         {{0.2, [](Controls& c) { c.levelStyle = true; }},
          {0.45, [](Controls& c) { c.levelStyle = false; }},
          {0.4502, [](Controls& c) { c.levelStyle = true; }},
          {0.8, [](Controls& c) { c.levelStyle = false; }}},
         true,
         false,
         0x176649fa82cab121ull},
        {"key_low_cut", 48000.0, [](Controls& c) { c.keyLowCut = 100.0; }, {}, true, false, 0x8a113e74d6b01eb4ull},
        {"key_low_cut_off_and_on",
         48000.0,
         [](Controls& c) { c.keyLowCut = 400.0; },
         {{0.3, [](Controls& c) { c.keyLowCut = 0.0; }},
          {0.55, [](Controls& c) { c.keyLowCut = 20.0; }},
          {0.7, [](Controls& c) { c.keyLowCut = 250.0; }}},
         true,
         false,
         0xe2ff6860ffcdbe78ull},
        {"external_key", 48000.0, [](Controls& c) { c.externalKey = true; }, {}, true, false, 0x093e2a0b88d17e90ull},
        {"everything",
         48000.0,
         [](Controls& c) {
             c.externalKey = true;
             c.keyLowCut = 150.0;
             c.levelStyle = true;
             c.mix = 0.8;
             c.makeup = 3.0;
             c.range = 40.0;
         },
         {},
         true,
         false,
         0x56558554dc1f6c23ull},
        {"key_low_cut_level_metered",
         48000.0,
         [](Controls& c) {
             c.keyLowCut = 80.0;
             c.levelStyle = true;
         },
         {},
         true,
         false,
         0xf065b1a5711d94bdull},
        {"ratio_one_makeup",
         48000.0,
         [](Controls& c) {
             c.ratio = 1.0f;
             c.makeup = 4.5;
             c.mix = 0.5;
         },
         {},
         true,
         false,
         0xca0bee8a028192b6ull},
        {"mix_zero_and_back",
         48000.0,
         [](Controls& c) { c.mix = 0.0; },
         {{0.5, [](Controls& c) { c.mix = 0.25; }}},
         true,
         false,
         0x94b7a90712dbe458ull},
        {"range_zero",
         48000.0,
         [](Controls& c) {
             c.range = 0.0;
             c.makeup = -3.0;
         },
         {},
         true,
         false,
         0xc7ae83c305f4ceedull},
        {"curve_makeup_mix_changes",
         48000.0,
         [](Controls& c) { c.makeup = 2.0; },
         {{0.3, [](Controls& c) { c.makeup = 6.0; }},
          {0.5,
           [](Controls& c) {
               c.mix = 0.5;
               c.makeup = -4.0;
           }},
          {0.6, [](Controls& c) { c.ratio = 1.0f; }},
          {0.7,
           [](Controls& c) {
               c.ratio = 3.0f;
               c.knee = 0.0f;
               c.threshold = -30.0f;
           }},
          {0.8,
           [](Controls& c) {
               c.knee = 18.0f;
               c.range = 2.5;
               c.makeup = 0.0;
           }}},
         true,
         false,
         0x6b7f360b7ed2fc42ull},
        {"bypass_toggles",
         48000.0,
         noChange,
         {{0.25, [](Controls& c) { c.bypass = true; }}, {0.3, [](Controls& c) { c.bypass = false; }}},
         true,
         false,
         0x333f3a6bd9d385f1ull},
        {"automation_every_frame",
         48000.0,
         [](Controls& c) {
             c.levelStyle = true;
             c.keyLowCut = 60.0;
         },
         {},
         true,
         true,
         0xd0dd358dc2594e19ull},
        {"rate_8k_low_cut_400",
         8000.0,
         [](Controls& c) {
             c.keyLowCut = 400.0;
             c.levelStyle = true;
         },
         {},
         true,
         false,
         0x5a93289d2d55246full},
        {"rate_384k_low_cut_10",
         384000.0,
         [](Controls& c) {
             c.keyLowCut = 10.0;
             c.release = 10000.0;
         },
         {},
         true,
         false,
         0x41f38b9ae8020730ull},
    };
}

} // namespace olventra::golden
