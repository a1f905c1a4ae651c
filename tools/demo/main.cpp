// olventra-demo: runs a test tone through the compressor engine and prints what it does.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "demo/demo_options.h"
#include "demo/wav_file.h"
#include "engine/clean_reference.h"

namespace {

using namespace olventra;

struct Segment {
    double seconds;
    double levelDb;
};

// Quiet, loud, quiet: shows the attack, the steady reduction and the release.
constexpr Segment kProgram[] = {{0.5, -30.0}, {1.0, -6.0}, {1.5, -30.0}};
constexpr double kToneHz = 1000.0;
constexpr double kRowSeconds = 0.05;

std::vector<Stereo> testTone(double sampleRate) {
    std::vector<Stereo> frames;
    const double omega = 2.0 * std::numbers::pi * kToneHz / sampleRate;
    long n = 0;
    for (const Segment& segment : kProgram) {
        const double amplitude = std::pow(10.0, segment.levelDb / 20.0);
        const long count = std::lround(segment.seconds * sampleRate);
        for (long i = 0; i < count; ++i, ++n) {
            const double x = amplitude * std::sin(omega * static_cast<double>(n));
            frames.push_back({x, x});
        }
    }
    return frames;
}

double peakDb(double peak) { return peak > 0.0 ? 20.0 * std::log10(peak) : -INFINITY; }

void printDb(double db) {
    if (std::isinf(db))
        std::printf("  %9s", "-inf");
    else
        std::printf("  %9.2f", db);
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = demo::parseDemoOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "olventra-demo: %s\n%s", error.c_str(), demo::demoUsage);
        return 2;
    }
    if (options->help) {
        std::fputs(demo::demoUsage, stdout);
        return 0;
    }

    CleanReference engine;
    if (!engine.configure(options->sampleRate, options->controls, true)) {
        std::fprintf(stderr, "olventra-demo: a setting is out of range\n%s", demo::demoUsage);
        return 2;
    }

    const std::vector<Stereo> input = testTone(options->sampleRate);
    std::vector<Stereo> output(input.size());
    const long rowFrames = std::max(1L, std::lround(kRowSeconds * options->sampleRate));

    std::printf("%9s  %9s  %9s  %9s  %9s\n", "time ms", "in dBFS", "det dBFS", "out dBFS", "GR dB");
    double inPeak = 0.0;
    double outPeak = 0.0;
    float detector = 0.0f;
    double reduction = 0.0;
    double maxReduction = 0.0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const Frame f = engine.step(input[i], Key{}, true);
        output[i] = f.out;
        inPeak = std::max(inPeak, std::fabs(input[i].left));
        outPeak = std::max(outPeak, std::fabs(f.out.left));
        detector = std::max(detector, f.detector);
        reduction = std::max(reduction, f.reduction);
        if ((i + 1) % static_cast<std::size_t>(rowFrames) == 0 || i + 1 == input.size()) {
            std::printf("%9.0f", 1000.0 * static_cast<double>(i + 1) / options->sampleRate);
            printDb(peakDb(inPeak));
            printDb(peakDb(detector));
            printDb(peakDb(outPeak));
            std::printf("  %9.2f\n", reduction);
            maxReduction = std::max(maxReduction, reduction);
            inPeak = outPeak = reduction = 0.0;
            detector = 0.0f;
        }
    }
    std::printf("peak reduction %.2f dB\n", maxReduction);

    if (!options->wavPath.empty()) {
        const unsigned rate = static_cast<unsigned>(std::lround(options->sampleRate));
        if (!demo::writeFloatWav(options->wavPath, output, rate)) {
            std::fprintf(stderr, "olventra-demo: could not write %s\n", options->wavPath.c_str());
            return 1;
        }
        std::printf("wrote %s\n", options->wavPath.c_str());
    }
    return 0;
}
