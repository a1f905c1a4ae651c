// Cost of the compressor engine per sample frame, in the modes the processor drives it.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/clean_reference.h"

namespace {

using olventra::CleanReference;
using olventra::Controls;
using olventra::Frame;
using olventra::Key;
using olventra::Stereo;

constexpr double kRate = 48000.0;
constexpr int kBlock = 4096;

Controls compressing() {
    Controls c;
    c.threshold = -24.0f;
    c.ratio = 4.0f;
    c.knee = 6.0f;
    c.attack = 5.0;
    c.release = 120.0;
    c.mix = 0.8;
    c.makeup = 3.0;
    c.range = 40.0;
    c.bypass = false;
    return c;
}

// Music-like test signal: a few partials under a slow swell, so the detector keeps working.
std::vector<Stereo> signal() {
    std::vector<Stereo> frames(kBlock);
    for (int n = 0; n < kBlock; ++n) {
        const double swell = 0.2 + 0.8 * std::fabs(std::sin(n * 0.0015));
        frames[n].left = swell * (0.5 * std::sin(n * 0.031) + 0.3 * std::sin(n * 0.173));
        frames[n].right = swell * (0.5 * std::sin(n * 0.029) + 0.2 * std::sin(n * 0.311));
    }
    return frames;
}

enum Mode { kClean, kCleanMetered, kLevel, kKeyLowCut, kExternalKey, kEverything };

Controls controlsFor(Mode mode) {
    Controls c = compressing();
    c.levelStyle = mode == kLevel || mode == kEverything;
    c.keyLowCut = (mode == kKeyLowCut || mode == kEverything) ? 120.0 : 0.0;
    c.externalKey = mode == kExternalKey || mode == kEverything;
    return c;
}

void BM_Step(benchmark::State& state) {
    const Mode mode = static_cast<Mode>(state.range(0));
    const bool meter = mode == kCleanMetered || mode == kEverything;
    const std::vector<Stereo> in = signal();
    CleanReference engine;
    engine.configure(kRate, controlsFor(mode), true);
    double sink = 0.0;
    for (auto _ : state) {
        for (const Stereo& frame : in) {
            const Frame f = engine.step(frame, Key{frame.right, frame.left, true}, meter);
            sink += f.out.left;
        }
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["x_realtime_48k"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Step)
    ->ArgName("mode")
    ->Arg(kClean)
    ->Arg(kCleanMetered)
    ->Arg(kLevel)
    ->Arg(kKeyLowCut)
    ->Arg(kExternalKey)
    ->Arg(kEverything);

// Sample-accurate automation: a threshold and attack ramp reconfigure the engine every frame.
void BM_ConfigureEveryFrame(benchmark::State& state) {
    const bool changeTimes = state.range(0) != 0;
    const std::vector<Stereo> in = signal();
    CleanReference engine;
    Controls c = controlsFor(kEverything);
    engine.configure(kRate, c, true);
    double sink = 0.0;
    for (auto _ : state) {
        for (int n = 0; n < kBlock; ++n) {
            c.threshold = static_cast<float>(-40.0 + 20.0 * n / kBlock);
            if (changeTimes)
                c.attack = 1.0 + 20.0 * n / kBlock;
            engine.configure(kRate, c, false);
            const Frame f = engine.step(in[n], Key{in[n].left, in[n].right, true}, false);
            sink += f.out.left;
        }
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["x_realtime_48k"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConfigureEveryFrame)->ArgName("times_change")->Arg(0)->Arg(1);

} // namespace
