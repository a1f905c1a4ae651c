// olventra-demo: runs a test signal through the compressor engine and prints what it does.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "demo/demo_options.h"
#include "demo/demo_signal.h"
#include "demo/wav_file.h"
#include "engine/clean_reference.h"

namespace {

using namespace olventra;

struct Segment {
    double seconds;
    double levelDb;
};

// Quiet, loud, quiet: shows the attack, the steady reduction and the release.
constexpr Segment kToneProgram[] = {{0.5, -30.0}, {1.0, -6.0}, {1.5, -30.0}};
constexpr double kToneHz = 1000.0;
constexpr double kDrumSeconds = 2.0;
constexpr double kRowSeconds = 0.05;

std::vector<Stereo> testTone(double sampleRate) {
    std::vector<Stereo> frames;
    const double omega = 2.0 * std::numbers::pi * kToneHz / sampleRate;
    long n = 0;
    for (const Segment& segment : kToneProgram) {
        const double amplitude = std::pow(10.0, segment.levelDb / 20.0);
        const long count = std::lround(segment.seconds * sampleRate);
        for (long i = 0; i < count; ++i, ++n) {
            const double x = amplitude * std::sin(omega * static_cast<double>(n));
            frames.push_back({x, x});
        }
    }
    return frames;
}

std::vector<Stereo> drumSignal(double sampleRate) {
    const demo::StereoSignal signal = demo::makeDemoSignal(sampleRate, kDrumSeconds);
    std::vector<Stereo> frames(signal.left.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = {signal.left[i], signal.right[i]};
    return frames;
}

double peakDb(double peak) { return peak > 0.0 ? 20.0 * std::log10(peak) : -INFINITY; }

double framePeak(const Stereo& s) { return std::max(std::fabs(s.left), std::fabs(s.right)); }

void printDb(double db) {
    if (std::isinf(db))
        std::printf("  %9s", "-inf");
    else
        std::printf("  %9.2f", db);
}

void printSummaryDb(const char* label, double db, const char* unit) {
    if (std::isinf(db))
        std::printf("%-24s %8s %s\n", label, "-inf", unit);
    else
        std::printf("%-24s %8.2f %s\n", label, db, unit);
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

    const bool drums = options->signal == demo::DemoSignalKind::drums;
    const std::vector<Stereo> input = drums ? drumSignal(options->sampleRate) : testTone(options->sampleRate);
    std::vector<Stereo> output(input.size());
    const long rowFrames = std::max(1L, std::lround(kRowSeconds * options->sampleRate));

    if (options->table)
        std::printf("%9s  %9s  %9s  %9s  %9s\n", "time ms", "in dBFS", "det dBFS", "out dBFS", "GR dB");
    double inPeak = 0.0, outPeak = 0.0, maxReduction = 0.0;
    double rowIn = 0.0, rowOut = 0.0, rowReduction = 0.0;
    float rowDetector = 0.0f;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const Frame f = engine.step(input[i], Key{}, true);
        output[i] = f.out;
        rowIn = std::max(rowIn, framePeak(input[i]));
        rowOut = std::max(rowOut, framePeak(f.out));
        rowDetector = std::max(rowDetector, f.detector);
        rowReduction = std::max(rowReduction, f.reduction);
        if ((i + 1) % static_cast<std::size_t>(rowFrames) == 0 || i + 1 == input.size()) {
            if (options->table) {
                std::printf("%9.0f", 1000.0 * static_cast<double>(i + 1) / options->sampleRate);
                printDb(peakDb(rowIn));
                printDb(peakDb(rowDetector));
                printDb(peakDb(rowOut));
                std::printf("  %9.2f\n", rowReduction);
            }
            inPeak = std::max(inPeak, rowIn);
            outPeak = std::max(outPeak, rowOut);
            maxReduction = std::max(maxReduction, rowReduction);
            rowIn = rowOut = rowReduction = 0.0;
            rowDetector = 0.0f;
        }
    }

    const Controls& c = options->controls;
    std::printf("%s signal, %.2f s at %.0f Hz\n", drums ? "drum" : "tone",
                static_cast<double>(input.size()) / options->sampleRate, options->sampleRate);
    std::printf("threshold %g dB, ratio %g:1, knee %g dB, attack %g ms, release %g ms, range %g dB, mix %g %%, "
                "makeup %g dB, style %s, ",
                c.threshold, c.ratio, c.knee, c.attack, c.release, c.range, 100.0 * c.mix, c.makeup,
                c.levelStyle ? "level" : "clean");
    if (c.keyLowCut > 0.0)
        std::printf("key low cut %g Hz\n", c.keyLowCut);
    else
        std::printf("key low cut off\n");
    printSummaryDb("input peak", peakDb(inPeak), "dBFS");
    printSummaryDb("output peak", peakDb(outPeak), "dBFS");
    printSummaryDb("largest gain reduction", maxReduction, "dB");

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
