// Cost of the compressor engine per stereo sample frame at 48 kHz, in the modes the processor
// drives it. Every case reports ns_per_frame (lower is better).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/clean_reference.h"
#include "engine/portable_math.h"
#include "params/decode.h"
#include "presets/factory_presets.h"

namespace {

using olventra::CleanReference;
using olventra::Controls;
using olventra::Frame;
using olventra::Key;
using olventra::Stereo;

constexpr double kRate = 48000.0;
constexpr int kBlock = 4800; // 100 ms: a whole number of periods of the 1 kHz signals
constexpr int kSettleFrames = 48000;

// The shared "Start Here" preset, gentle bus compression; -6 dBFS is 12 dB over its threshold,
// short of its 8 dB range cap.
Controls startHere()
{
    return olventra::vst3::decode(olventra::presets::startHereSettings);
}

enum class Signal {
    steady,  // 1 kHz square wave at -6 dBFS: constant magnitude, so the detector settles exactly
    nyquist, // square wave at half the sample rate, -6 dBFS: settles even through the key low cut
    sine,    // 1 kHz sine at -6 dBFS: constant amplitude, the detector ripples between peaks
    quiet,   // 1 kHz sine at -40 dBFS, below the threshold
    varied,  // a few partials under a slow swell: the detector keeps moving
    noise,   // white noise peaking at -6 dBFS: the detector rises and falls at random
};

std::vector<Stereo> makeSignal(Signal kind)
{
    std::vector<Stereo> frames(kBlock);
    const double omega = 2.0 * std::numbers::pi * 1000.0 / kRate;
    const double loud = std::pow(10.0, -6.0 / 20.0);
    for (int n = 0; n < kBlock; ++n) {
        const double s = std::sin(omega * n);
        switch (kind) {
        case Signal::steady:
            frames[n] = {(n % 48) < 24 ? loud : -loud, (n % 48) < 24 ? loud : -loud};
            break;
        case Signal::nyquist:
            frames[n] = {n % 2 ? loud : -loud, n % 2 ? loud : -loud};
            break;
        case Signal::sine:
            frames[n] = {loud * s, loud * s};
            break;
        case Signal::quiet:
            frames[n] = {0.01 * s, 0.01 * s};
            break;
        case Signal::noise: {
            static std::uint32_t seed = 1;
            auto white = [] {
                seed = seed * 1664525u + 1013904223u;
                return static_cast<double>(seed >> 8) / 16777216.0 * 2.0 - 1.0;
            };
            frames[n] = {loud * white(), loud * white()};
            break;
        }
        case Signal::varied: {
            const double swell = 0.2 + 0.8 * std::fabs(std::sin(n * 0.0015));
            frames[n].left = swell * (0.5 * std::sin(n * 0.031) + 0.3 * std::sin(n * 0.173));
            frames[n].right = swell * (0.5 * std::sin(n * 0.029) + 0.2 * std::sin(n * 0.311));
            break;
        }
        }
    }
    return frames;
}

struct Setup {
    const char* name;
    bool meter;
    void (*change)(Controls&);
};

const Setup kSetups[] = {
    {"compression", false, [](Controls&) {}},
    {"level_style", false, [](Controls& c) { c.levelStyle = true; }},
    {"key_low_cut", false, [](Controls& c) { c.keyLowCut = 120.0; }},
    {"metering", true, [](Controls&) {}},
    {"key_low_cut_metering", true, [](Controls& c) { c.keyLowCut = 120.0; }},
    {"external_key", false, [](Controls& c) { c.externalKey = true; }},
    {"everything", true,
     [](Controls& c) {
         c.externalKey = true;
         c.keyLowCut = 120.0;
         c.levelStyle = true;
         c.mix = 0.8;
         c.makeup = 3.0;
     }},
};

void reportPerFrame(benchmark::State& state)
{
    const double frames = static_cast<double>(state.iterations()) * kBlock;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runSteps(benchmark::State& state, const Setup& setup, Signal signal)
{
    Controls c = startHere();
    setup.change(c);
    const std::vector<Stereo> in = makeSignal(signal);
    CleanReference engine;
    engine.configure(kRate, c, true);
    // The key is the main input itself, so external-key cases measure the same levels.
    for (int n = 0; n < kSettleFrames; ++n) {
        const Stereo& x = in[n % kBlock];
        engine.step(x, Key{x.left, x.right, true}, setup.meter);
    }
    double sink = 0.0;
    for (auto _ : state) {
        for (const Stereo& x : in) {
            const Frame f = engine.step(x, Key{x.left, x.right, true}, setup.meter);
            sink += f.out.left + f.reduction;
        }
        benchmark::DoNotOptimize(sink);
    }
    reportPerFrame(state);
}

// Block rendering as the processor's steady stereo path drives it: 32-bit buffers in runs of
// CleanReference::kRunFrames, with the reductions when metering.
class BlockRenderer
{
public:
    BlockRenderer(const Setup& setup, Signal signal) : meter_(setup.meter)
    {
        Controls c = startHere();
        setup.change(c);
        const std::vector<Stereo> in = makeSignal(signal);
        for (int n = 0; n < kBlock; ++n) {
            left_[n] = static_cast<float>(in[n].left);
            right_[n] = static_cast<float>(in[n].right);
        }
        engine_.configure(kRate, c, true);
        for (int n = 0; n < kSettleFrames; n += kBlock)
            pass();
    }

    // One block of kBlock frames.
    void pass()
    {
        for (int start = 0; start < kBlock; start += CleanReference::kRunFrames) {
            const int count = std::min(CleanReference::kRunFrames, kBlock - start);
            engine_.renderRun(left_.data() + start, right_.data() + start, outLeft_.data() + start,
                              outRight_.data() + start, count, meter_ ? reductions_.data() : nullptr);
        }
        benchmark::DoNotOptimize(outLeft_.data());
        benchmark::DoNotOptimize(reductions_.data());
        benchmark::ClobberMemory();
    }

private:
    bool meter_;
    std::vector<float> left_ = std::vector<float>(kBlock), right_ = std::vector<float>(kBlock),
                       outLeft_ = std::vector<float>(kBlock), outRight_ = std::vector<float>(kBlock);
    std::vector<double> reductions_ = std::vector<double>(CleanReference::kRunFrames);
    CleanReference engine_;
};

void runBlocks(benchmark::State& state, const Setup& setup, Signal signal)
{
    BlockRenderer renderer(setup, signal);
    for (auto _ : state)
        renderer.pass();
    reportPerFrame(state);
}

// Two setups block by block in turns, so that the machine's changes of speed fall on both
// alike: the medians of their blocks per frame, and the first's time as a multiple of the
// second's.
void runBlocksInTurns(benchmark::State& state, const Setup& first, const Setup& second, Signal signal)
{
    BlockRenderer renderers[2] = {BlockRenderer(first, signal), BlockRenderer(second, signal)};
    std::vector<double> seconds[2];
    int round = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const int k = (round + turn) % 2;
            const auto begin = std::chrono::steady_clock::now();
            renderers[k].pass();
            const auto end = std::chrono::steady_clock::now();
            seconds[k].push_back(std::chrono::duration<double, std::nano>(end - begin).count() / kBlock);
        }
        ++round;
    }
    double perFrame[2];
    for (int k = 0; k < 2; ++k) {
        std::nth_element(seconds[k].begin(), seconds[k].begin() + static_cast<std::ptrdiff_t>(seconds[k].size() / 2),
                         seconds[k].end());
        perFrame[k] = seconds[k][seconds[k].size() / 2];
    }
    state.counters[std::string(first.name) + "_ns"] = perFrame[0];
    state.counters[std::string(second.name) + "_ns"] = perFrame[1];
    state.counters["ratio"] = perFrame[0] / perFrame[1];
}

// Sample-accurate automation: a threshold (and optionally attack) ramp reconfigures every frame.
void BM_ConfigureEveryFrame(benchmark::State& state)
{
    const bool changeTimes = state.range(0) != 0;
    const std::vector<Stereo> in = makeSignal(Signal::varied);
    CleanReference engine;
    Controls c = startHere();
    kSetups[6].change(c);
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
    reportPerFrame(state);
}
BENCHMARK(BM_ConfigureEveryFrame)->ArgName("times_change")->Arg(0)->Arg(1);

struct Registration {
    Registration()
    {
        const struct {
            const char* name;
            Signal signal;
        } signals[] = {{"steady", Signal::steady},
                       {"nyquist", Signal::nyquist},
                       {"sine", Signal::sine},
                       {"varied", Signal::varied}};
        for (const auto& s : signals)
            for (const Setup& setup : kSetups)
                benchmark::RegisterBenchmark((std::string("Step/") + setup.name + "/" + s.name).c_str(), runSteps,
                                             setup, s.signal);
        benchmark::RegisterBenchmark("Step/below_threshold/quiet", runSteps, kSetups[0], Signal::quiet);
        const struct {
            const char* name;
            Signal signal;
        } runSignals[] = {{"noise", Signal::noise}, {"varied", Signal::varied}, {"steady", Signal::steady}};
        for (const auto& s : runSignals)
            for (const Setup& setup : kSetups)
                if (std::string(setup.name) != "external_key" && std::string(setup.name) != "everything")
                    benchmark::RegisterBenchmark((std::string("Run/") + setup.name + "/" + s.name).c_str(), runBlocks,
                                                 setup, s.signal);
        benchmark::RegisterBenchmark("Step/metering/quiet", runSteps, kSetups[3], Signal::quiet);
        // Key low cut with metering against plain compression, in turns.
        for (const auto& s : runSignals)
            benchmark::RegisterBenchmark(
                (std::string("RunInTurns/key_low_cut_metering_vs_compression/") + s.name).c_str(), runBlocksInTurns,
                kSetups[4], kSetups[0], s.signal)
                ->MinTime(1.0);
    }
} registration;

} // namespace

namespace {

// The gain computer's two transcendental calls, ours against the C library's, per call.
std::vector<float> kernelLevels()
{
    std::vector<float> levels(4096);
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<float>(0.001 + 0.9 * static_cast<double>(i) / levels.size());
    return levels;
}

void BM_Log10fPortable(benchmark::State& state)
{
    const std::vector<float> levels = kernelLevels();
    float sink = 0.0f;
    for (auto _ : state) {
        for (float x : levels)
            sink += olventra::portable::log10f(x);
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * levels.size()));
}
BENCHMARK(BM_Log10fPortable);

void BM_Log10fLibrary(benchmark::State& state)
{
    const std::vector<float> levels = kernelLevels();
    float sink = 0.0f;
    for (auto _ : state) {
        for (float x : levels)
            sink += std::log10(x);
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * levels.size()));
}
BENCHMARK(BM_Log10fLibrary);

void BM_Exp10Portable(benchmark::State& state)
{
    const std::vector<float> levels = kernelLevels();
    double sink = 0.0;
    for (auto _ : state) {
        for (float x : levels)
            sink += olventra::portable::exp10(-0.5 * x);
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * levels.size()));
}
BENCHMARK(BM_Exp10Portable);

void BM_Exp10Library(benchmark::State& state)
{
    const std::vector<float> levels = kernelLevels();
    double sink = 0.0;
    for (auto _ : state) {
        for (float x : levels)
            sink += std::pow(10.0, -0.5 * x);
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * levels.size()));
}
BENCHMARK(BM_Exp10Library);

// The gain pass over one run of levels spread across the knee and above it, per frame, for each
// instruction set this machine has.
void runGainPass(benchmark::State& state, olventra::engine_detail::GainPass pass)
{
    using namespace olventra::engine_detail;
    constexpr int kFrames = olventra::CleanReference::kRunFrames;
    std::vector<float> level(kFrames);
    for (int i = 0; i < kFrames; ++i)
        level[static_cast<std::size_t>(i)] = static_cast<float>(0.01 + 0.5 * ((i * 37) % kFrames) / kFrames);
    std::vector<double> change(kFrames), gain(kFrames), mixed(kFrames);
    GainCurve curve;
    curve.edge = -33.0;
    curve.half = 3.0;
    curve.slope = -0.75;
    curve.curvature = -0.75 / 12.0;
    curve.range = 40.0;
    const GainRun run{level.data(), change.data(), gain.data(), mixed.data(), kFrames};
    for (auto _ : state) {
        benchmark::DoNotOptimize(pass(curve, run));
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_GainPassSse2(benchmark::State& state)
{
    runGainPass(state, olventra::engine_detail::gainPassSse2);
}
void BM_GainPassAvx2(benchmark::State& state)
{
    if (!olventra::engine_detail::avx2Available())
        return state.SkipWithError("no AVX2 here");
    runGainPass(state, olventra::engine_detail::gainPassAvx2);
}
void BM_GainPassAvx512(benchmark::State& state)
{
    if (!olventra::engine_detail::avx512Available())
        return state.SkipWithError("no AVX-512 here");
    runGainPass(state, olventra::engine_detail::gainPassAvx512);
}
BENCHMARK(BM_GainPassSse2);
BENCHMARK(BM_GainPassAvx2);
BENCHMARK(BM_GainPassAvx512);

} // namespace
