#include "demo/demo_signal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace olventra::demo {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kToneHz = 220.0;
constexpr double kFirstHitSeconds = 0.125;
constexpr double kBeatSeconds = 0.25;
constexpr double kHitSeconds = 0.5; // long enough for every hit to decay below -60 dB

// Kick: a sine gliding from 150 Hz down to 50 Hz, with a 1 ms rise against clicks.
constexpr double kKickEndHz = 50.0;
constexpr double kKickGlideHz = 100.0;
constexpr double kKickGlideSeconds = 0.03;
constexpr double kKickDecaySeconds = 0.06;
constexpr double kRiseSeconds = 0.001;

// Snare: white noise with a short 180 Hz body, independent noise per channel.
constexpr double kSnareNoise = 0.55;
constexpr double kSnareBody = 0.3;
constexpr double kSnareBodyHz = 180.0;
constexpr double kSnareDecaySeconds = 0.045;

// splitmix64: tiny, fast and the same on every platform, unlike the standard distributions.
class NoiseSource
{
public:
    double next()
    {
        state_ += 0x9e3779b97f4a7c15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-52 - 1.0; // [-1, 1)
    }

private:
    std::uint64_t state_ = 0x4f4c5645u; // fixed seed: identical output on every run
};

double kickAt(double t)
{
    const double phase =
        kTwoPi * (kKickEndHz * t + kKickGlideHz * kKickGlideSeconds * (1.0 - std::exp(-t / kKickGlideSeconds)));
    const double envelope = (1.0 - std::exp(-t / kRiseSeconds)) * std::exp(-t / kKickDecaySeconds);
    return envelope * std::sin(phase);
}

void addHit(StereoSignal& drums, std::size_t start, bool snare, double sampleRate, NoiseSource& noise)
{
    const std::size_t end =
        std::min(drums.left.size(), start + static_cast<std::size_t>(std::lround(kHitSeconds * sampleRate)));
    for (std::size_t n = start; n < end; ++n) {
        const double t = static_cast<double>(n - start) / sampleRate;
        const double kick = kickAt(t);
        double left = kick;
        double right = kick;
        if (snare) {
            const double envelope = (1.0 - std::exp(-t / kRiseSeconds)) * std::exp(-t / kSnareDecaySeconds);
            const double body = kSnareBody * std::sin(kTwoPi * kSnareBodyHz * t);
            left += envelope * (body + kSnareNoise * noise.next());
            right += envelope * (body + kSnareNoise * noise.next());
        }
        drums.left[n] += left;
        drums.right[n] += right;
    }
}

// The largest factor s for which |tone + s * drums| stays within peak on every sample: the mix
// then reaches peak exactly where it is tightest, whatever the phase of the tone there.
double drumScale(const std::vector<double>& tone, const StereoSignal& drums, double peak)
{
    double scale = INFINITY;
    for (const std::vector<double>* channel : {&drums.left, &drums.right}) {
        for (std::size_t n = 0; n < tone.size(); ++n) {
            const double d = (*channel)[n];
            if (d != 0.0)
                scale = std::min(scale, (peak - (d > 0.0 ? tone[n] : -tone[n])) / std::fabs(d));
        }
    }
    return std::isfinite(scale) ? scale : 0.0;
}

} // namespace

StereoSignal makeDemoSignal(double sampleRate, double seconds)
{
    StereoSignal signal;
    if (!(sampleRate > 0.0) || !(seconds > 0.0) || !std::isfinite(sampleRate) || !std::isfinite(seconds))
        return signal;
    const std::size_t frames = static_cast<std::size_t>(std::lround(seconds * sampleRate));

    const double toneAmplitude = std::pow(10.0, kDemoToneDb / 20.0);
    std::vector<double> tone(frames);
    for (std::size_t n = 0; n < frames; ++n)
        tone[n] = toneAmplitude * std::sin(kTwoPi * kToneHz * static_cast<double>(n) / sampleRate);

    StereoSignal drums{std::vector<double>(frames), std::vector<double>(frames)};
    NoiseSource noise;
    for (int beat = 0;; ++beat) {
        const double start = kFirstHitSeconds + kBeatSeconds * beat;
        const std::size_t first = static_cast<std::size_t>(std::lround(start * sampleRate));
        if (first >= frames)
            break;
        addHit(drums, first, beat % 2 == 1, sampleRate, noise);
    }

    const double scale = drumScale(tone, drums, std::pow(10.0, kDemoPeakDb / 20.0));
    signal.left.resize(frames);
    signal.right.resize(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        signal.left[n] = tone[n] + scale * drums.left[n];
        signal.right[n] = tone[n] + scale * drums.right[n];
    }
    return signal;
}

StereoSignal makeToneProgram(double sampleRate)
{
    StereoSignal signal;
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return signal;
    struct Segment {
        double seconds;
        double levelDb;
    };
    // Quiet, loud, quiet: the attack, the steady reduction and the release, one after another.
    constexpr Segment program[] = {{0.5, -30.0}, {1.0, -6.0}, {1.5, -30.0}};
    constexpr double toneHz = 1000.0;
    const double omega = kTwoPi * toneHz / sampleRate;
    long n = 0;
    for (const Segment& segment : program) {
        const double amplitude = std::pow(10.0, segment.levelDb / 20.0);
        const long count = std::lround(segment.seconds * sampleRate);
        for (long i = 0; i < count; ++i, ++n) {
            const double x = amplitude * std::sin(omega * static_cast<double>(n));
            signal.left.push_back(x);
            signal.right.push_back(x);
        }
    }
    return signal;
}

} // namespace olventra::demo
