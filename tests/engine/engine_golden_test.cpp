// Locks the engine's output bits: a varied program (bursts, quiet passages, exact silence, tiny and
// non-finite samples, a side chain that comes and goes) rendered through a table of settings with
// mid-run changes. Any change to a rounding, an operation order or a transcendental call shows up
// as a different hash. The hashes were recorded with the straightforward implementation; a faster
// one must reproduce them exactly.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/clean_reference.h"

namespace olventra {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// FNV-1a over 64-bit words: every output bit of every frame feeds the hash.
class BitHash {
public:
    void add(std::uint64_t word) {
        for (int i = 0; i < 8; ++i) {
            value_ ^= (word >> (8 * i)) & 0xffu;
            value_ *= 0x100000001b3ull;
        }
    }
    void add(double x) { add(std::bit_cast<std::uint64_t>(x)); }
    void add(float x) { add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(x))); }
    void add(bool b) { add(static_cast<std::uint64_t>(b ? 1 : 0)); }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xcbf29ce484222325ull;
};

// Deterministic noise, the same on every platform.
class Lcg {
public:
    double next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state_ >> 11) * 0x1.0p-52 - 1.0;
    }

private:
    std::uint64_t state_ = 0x9e3779b97f4a7c15ull;
};

struct Program {
    std::vector<Stereo> input;
    std::vector<Key> key;
};

// Segments of 1/8 of the program each: loud partials under a swell, a quiet passage, exact
// silence, drum-like noise bursts, tiny (subnormal) values, a ramp from quiet to very loud with
// some non-finite and huge samples, a steady loud sine, and silence again. The key is a different
// mix that goes missing for a while in the middle.
Program makeProgram(double rate, std::size_t frames) {
    Program p;
    p.input.resize(frames);
    p.key.resize(frames);
    Lcg noise;
    const std::size_t segment = frames / 8;
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / rate;
        const std::size_t part = n / segment;
        double l = 0.0;
        double r = 0.0;
        switch (part) {
        case 0: {
            const double swell = 0.2 + 0.8 * std::fabs(std::sin(t * 9.0));
            l = swell * (0.5 * std::sin(t * 1500.0) + 0.3 * std::sin(t * 8300.0));
            r = swell * (0.5 * std::sin(t * 1400.0) + 0.2 * std::sin(t * 14900.0));
            break;
        }
        case 1:
            l = 0.01 * std::sin(t * 2000.0);
            r = 0.02 * noise.next();
            break;
        case 2:
            break; // exact silence
        case 3: {
            const double burst = std::exp(-std::fmod(t, 0.05) * 80.0);
            l = burst * noise.next();
            r = burst * (0.7 * noise.next() + 0.3 * std::sin(t * 600.0));
            break;
        }
        case 4:
            l = 1e-310 * noise.next();
            r = (n % 7 == 0) ? 1e-40 : 0.0;
            break;
        case 5: {
            const double gain = std::pow(10.0, -3.0 + 3.5 * static_cast<double>(n % segment) / segment);
            l = gain * std::sin(t * 3000.0);
            r = gain * std::sin(t * 2200.0);
            if (n % 997 == 0)
                l = kNaN;
            if (n % 1499 == 0)
                r = -kInf;
            if (n % 2003 == 0)
                l = 1e39;
            break;
        }
        case 6:
            l = r = 0.7 * std::sin(t * 2500.0);
            break;
        default:
            break; // silence again: release and flushing
        }
        p.input[n] = {l, r};
        const bool keyMissing = part == 3 && (n % segment) > segment / 2;
        p.key[n] = {0.6 * r + 0.3 * std::sin(t * 200.0) * (part % 2 ? 1.0 : 0.1), 0.6 * l, !keyMissing};
    }
    return p;
}

Controls startHere() {
    Controls c;
    c.threshold = -18.0f;
    c.ratio = 2.0f;
    c.knee = 6.0f;
    c.attack = 15.0;
    c.release = 110.0;
    c.mix = 1.0;
    c.makeup = 0.0;
    c.range = 8.0;
    c.externalKey = false;
    c.bypass = false;
    c.keyLowCut = 0.0;
    c.levelStyle = false;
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

std::uint64_t render(const GoldenCase& g) {
    const std::size_t frames = static_cast<std::size_t>(g.rate * 0.6);
    const Program program = makeProgram(g.rate, frames);
    Controls c = startHere();
    g.setup(c);
    CleanReference engine;
    BitHash hash;
    hash.add(engine.configure(g.rate, c, true));
    std::size_t nextChange = 0;
    for (std::size_t n = 0; n < frames; ++n) {
        const double at = static_cast<double>(n) / static_cast<double>(frames);
        while (nextChange < g.changes.size() && at >= g.changes[nextChange].at) {
            g.changes[nextChange++].apply(c);
            hash.add(engine.configure(g.rate, c, false));
        }
        if (g.automateEveryFrame && at >= 0.375 && at < 0.625) {
            const double ramp = (at - 0.375) / 0.25;
            Controls automated = c;
            automated.threshold = static_cast<float>(c.threshold - 20.0 * ramp);
            automated.attack = c.attack + 30.0 * ramp;
            automated.release = c.release + 200.0 * ramp;
            hash.add(engine.configure(g.rate, automated, false));
        }
        const Frame f = engine.step(program.input[n], program.key[n], g.meter);
        hash.add(f.out.left);
        hash.add(f.out.right);
        hash.add(f.detector);
        hash.add(f.reduction);
        hash.add(f.keyReady);
    }
    return hash.value();
}

const auto noChange = [](Controls&) {};

std::vector<GoldenCase> goldenCases() {
    return {
        {"start_here_metered", 48000.0, noChange, {}, true, false, 0xd6a51eabe2a29545ull},
        {"start_here_unmetered", 48000.0, noChange, {}, false, false, 0x5b88e240cb3e155full},
        {"hard_knee_fast", 48000.0,
         [](Controls& c) { c.knee = 0.0f; c.ratio = 4.0f; c.range = 60.0; c.attack = 0.0; c.release = 50.0; }, {},
         true, false, 0xefc82c7de231cda5ull},
        {"wide_knee_mix_makeup", 48000.0,
         [](Controls& c) { c.knee = 24.0f; c.ratio = 8.0f; c.threshold = -30.0f; c.mix = 0.6; c.makeup = 6.0;
                           c.range = 40.0; }, {}, true, false, 0xa3aa1bc406af815aull},
        {"instant_detector", 48000.0, [](Controls& c) { c.attack = 0.0; c.release = 0.0; c.range = 80.0; }, {}, true,
         false, 0xeabe597e29af30c1ull},
        {"level_style", 48000.0, [](Controls& c) { c.levelStyle = true; c.range = 30.0; }, {}, true, false, 0x345a9e64fb2f90c4ull},
        {"style_switches", 48000.0, noChange,
         {{0.2, [](Controls& c) { c.levelStyle = true; }}, {0.45, [](Controls& c) { c.levelStyle = false; }},
          {0.4502, [](Controls& c) { c.levelStyle = true; }}, {0.8, [](Controls& c) { c.levelStyle = false; }}},
         true, false, 0x804a7e85c22f73a6ull},
        {"key_low_cut", 48000.0, [](Controls& c) { c.keyLowCut = 100.0; }, {}, true, false, 0x4e31e9165f11afeaull},
        {"key_low_cut_off_and_on", 48000.0, [](Controls& c) { c.keyLowCut = 400.0; },
         {{0.3, [](Controls& c) { c.keyLowCut = 0.0; }}, {0.55, [](Controls& c) { c.keyLowCut = 20.0; }},
          {0.7, [](Controls& c) { c.keyLowCut = 250.0; }}},
         true, false, 0xf85bbf93d7535acaull},
        {"external_key", 48000.0, [](Controls& c) { c.externalKey = true; }, {}, true, false, 0x567b0ea5387c9d5dull},
        {"everything", 48000.0,
         [](Controls& c) { c.externalKey = true; c.keyLowCut = 150.0; c.levelStyle = true; c.mix = 0.8;
                           c.makeup = 3.0; c.range = 40.0; }, {}, true, false, 0xdf161aad099c77fcull},
        {"key_low_cut_level_metered", 48000.0, [](Controls& c) { c.keyLowCut = 80.0; c.levelStyle = true; }, {},
         true, false, 0xe4f9bb634f2ef37bull},
        {"ratio_one_makeup", 48000.0, [](Controls& c) { c.ratio = 1.0f; c.makeup = 4.5; c.mix = 0.5; }, {}, true,
         false, 0x24518f74291e3117ull},
        {"mix_zero_and_back", 48000.0, [](Controls& c) { c.mix = 0.0; },
         {{0.5, [](Controls& c) { c.mix = 0.25; }}}, true, false, 0xf8819834918e262aull},
        {"range_zero", 48000.0, [](Controls& c) { c.range = 0.0; c.makeup = -3.0; }, {}, true, false, 0xd4f3e16b7b158c45ull},
        {"curve_makeup_mix_changes", 48000.0, [](Controls& c) { c.makeup = 2.0; },
         {{0.3, [](Controls& c) { c.makeup = 6.0; }},
          {0.5, [](Controls& c) { c.mix = 0.5; c.makeup = -4.0; }},
          {0.6, [](Controls& c) { c.ratio = 1.0f; }},
          {0.7, [](Controls& c) { c.ratio = 3.0f; c.knee = 0.0f; c.threshold = -30.0f; }},
          {0.8, [](Controls& c) { c.knee = 18.0f; c.range = 2.5; c.makeup = 0.0; }}},
         true, false, 0x629ae4a1c529e021ull},
        {"bypass_toggles", 48000.0, noChange,
         {{0.25, [](Controls& c) { c.bypass = true; }}, {0.3, [](Controls& c) { c.bypass = false; }}}, true, false,
         0x6ac361cc5ecfaf26ull},
        {"automation_every_frame", 48000.0, [](Controls& c) { c.levelStyle = true; c.keyLowCut = 60.0; }, {}, true,
         true, 0x0f02bb025e359ff9ull},
        {"rate_8k_low_cut_400", 8000.0, [](Controls& c) { c.keyLowCut = 400.0; c.levelStyle = true; }, {}, true,
         false, 0x1848bb09785f8d6full},
        {"rate_384k_low_cut_10", 384000.0, [](Controls& c) { c.keyLowCut = 10.0; c.release = 10000.0; }, {}, true,
         false, 0xdb70741f6a1b0207ull},
    };
}

// The recorded hashes depend on the C library's log10f, pow, exp, expm1 and tan. A different
// library may round some of them differently; then the comparison says nothing about our code.
std::uint64_t mathLibraryFingerprint() {
    BitHash h;
    for (int i = 1; i <= 2000; ++i) {
        const double x = i * 0.000731;
        h.add(std::log10(static_cast<float>(x)));
        h.add(std::pow(10.0, -0.05 * i * 0.0371));
        h.add(std::exp(-1.0 / (x * 4800.0)));
        h.add(std::expm1(-1.0 / (x * 4800.0)));
        h.add(std::tan(3.141592653589793 * x * 0.5));
        h.add(std::log10(1.0 - x * 0.4));
        h.add(std::sin(x * 1700.0));
        h.add(std::fmod(x * 3.3, 0.05));
    }
    return h.value();
}
constexpr std::uint64_t kRecordedFingerprint = 0xe7bde8bf88bd3951ull;

void PrintTo(const GoldenCase& g, std::ostream* os) { *os << g.name; }

class EngineGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(EngineGolden, OutputBitsMatchTheRecording) {
    if (mathLibraryFingerprint() != kRecordedFingerprint)
        GTEST_SKIP() << "the C math library rounds differently from the one the hashes were recorded with";
    const std::uint64_t hash = render(GetParam());
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(hash));
    EXPECT_EQ(hash, GetParam().hash) << "rendered " << text;
}

INSTANTIATE_TEST_SUITE_P(Settings, EngineGolden, testing::ValuesIn(goldenCases()),
                         [](const auto& info) { return info.param.name; });

TEST(EngineGoldenSetup, MathLibraryIsTheRecordedOne) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(mathLibraryFingerprint()));
    if (mathLibraryFingerprint() != kRecordedFingerprint)
        GTEST_SKIP() << "fingerprint " << text << ": output hashes are not comparable on this system";
}

} // namespace
} // namespace olventra
