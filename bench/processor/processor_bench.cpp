// Cost of Processor::process per stereo frame at 48 kHz, next to its baselines: the engine's own
// step in a plain loop, and a plain copy of the same buffers for exact bypass.
#include "hosting/parameter_changes.h"
#include "params/decode.h"
#include "params/state_stream.h"
#include "processor/processor.h"

#include "public.sdk/source/common/memorystream.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <utility>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using olventra::Settings;

constexpr double rate = 48000.0;

// Threshold -20 dB, 4:1, 6 dB knee, 10 ms / 100 ms, 60 dB range: steady compression.
Settings compressing()
{
    Settings s = olventra::defaultSettings;
    s[olventra::kThreshold] = 0.75;
    s[olventra::kRatio] = 3.0 / 39.0;
    s[olventra::kKnee] = 6.0 / 36.0;
    return s;
}

// Two channels of music-like material the detector keeps working on.
struct Channels {
    std::vector<float> left, right;
    explicit Channels(int frames) : left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames))
    {
        for (int n = 0; n < frames; ++n) {
            const double swell = 0.2 + 0.8 * std::fabs(std::sin(n * 0.0015));
            left[static_cast<std::size_t>(n)] =
                static_cast<float>(swell * (0.5 * std::sin(n * 0.031) + 0.3 * std::sin(n * 0.173)));
            right[static_cast<std::size_t>(n)] =
                static_cast<float>(swell * (0.5 * std::sin(n * 0.029) + 0.2 * std::sin(n * 0.311)));
        }
    }
};

// A started processor with its buffers, 32-bit samples, stereo.
struct Rig {
    IPtr<olventra::vst3::Processor> processor{new olventra::vst3::Processor(), false};
    Channels in;
    Channels out;
    float* inputs[2];
    float* outputs[2];
    AudioBusBuffers inputBus;
    AudioBusBuffers outputBus;
    ProcessData data;
    olventra::hosting::ParameterChanges changes{4, 4};

    Rig(int frames, const Settings& settings) : in(frames), out(frames)
    {
        processor->initialize(nullptr);
        MemoryStream stream;
        olventra::vst3::write(&stream, settings);
        stream.seek(0, IBStream::kIBSeekSet, nullptr);
        processor->setState(&stream);
        ProcessSetup setup{kRealtime, kSample32, frames, rate};
        processor->setupProcessing(setup);
        processor->setActive(true);
        processor->setProcessing(true);
        inputs[0] = in.left.data();
        inputs[1] = in.right.data();
        outputs[0] = out.left.data();
        outputs[1] = out.right.data();
        inputBus.numChannels = 2;
        inputBus.channelBuffers32 = inputs;
        outputBus.numChannels = 2;
        outputBus.channelBuffers32 = outputs;
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        data.inputParameterChanges = &changes;
    }
};

void perFrame(benchmark::State& state, int frames)
{
    state.counters["frame"] = benchmark::Counter(
        static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The engine alone, reading and writing the same 32-bit buffers.
void BM_EngineStep(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    Channels in(frames), out(frames);
    olventra::CleanReference engine;
    olventra::Controls controls = olventra::vst3::decode(compressing());
    engine.configure(rate, controls, true);
    for (auto _ : state) {
        for (int i = 0; i < frames; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const olventra::Frame f = engine.step({in.left[at], in.right[at]}, {}, false);
            out.left[at] = static_cast<float>(f.out.left);
            out.right[at] = static_cast<float>(f.out.right);
        }
        benchmark::DoNotOptimize(out.left.data());
        benchmark::ClobberMemory();
    }
    perFrame(state, frames);
}

// The floor under a ramp: the engine reconfigured on every frame with the ramping threshold, as
// the sample-accurate path must.
void BM_EngineStepReconfigured(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    Channels in(frames), out(frames);
    olventra::CleanReference engine;
    Settings settings = compressing();
    engine.configure(rate, olventra::vst3::decode(settings), true);
    bool up = false;
    for (auto _ : state) {
        const double from = settings[olventra::kThreshold];
        const double to = up ? 0.75 : 0.625;
        up = !up;
        for (int i = 0; i < frames; ++i) {
            const auto at = static_cast<std::size_t>(i);
            settings[olventra::kThreshold] = from + (to - from) * (i + 1) / frames;
            olventra::Controls controls = olventra::vst3::decode(settings);
            controls.bypass = false;
            engine.configure(rate, controls, false);
            const olventra::Frame f = engine.step({in.left[at], in.right[at]}, {}, false);
            out.left[at] = static_cast<float>(f.out.left);
            out.right[at] = static_cast<float>(f.out.right);
        }
        benchmark::DoNotOptimize(out.left.data());
        benchmark::ClobberMemory();
    }
    perFrame(state, frames);
}

void BM_ProcessStatic(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    Rig rig(frames, compressing());
    for (auto _ : state) {
        rig.changes.clear();
        rig.processor->process(rig.data);
        benchmark::DoNotOptimize(rig.out.left.data());
        benchmark::ClobberMemory();
    }
    perFrame(state, frames);
}

// Threshold ramps across every block, alternating between -20 dB and -30 dB.
void BM_ProcessThresholdRamp(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    Rig rig(frames, compressing());
    bool up = false;
    for (auto _ : state) {
        rig.changes.clear();
        rig.changes.add(olventra::kThreshold, frames - 1, up ? 0.75 : 0.625);
        up = !up;
        rig.processor->process(rig.data);
        benchmark::DoNotOptimize(rig.out.left.data());
        benchmark::ClobberMemory();
    }
    perFrame(state, frames);
}

void BM_ProcessBypass(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    Settings s = compressing();
    s[olventra::kBypass] = 1.0;
    Rig rig(frames, s);
    for (auto _ : state) {
        rig.changes.clear();
        rig.processor->process(rig.data);
        benchmark::DoNotOptimize(rig.out.left.data());
        benchmark::ClobberMemory();
    }
    perFrame(state, frames);
}

// What exact bypass cannot beat: copying the two channels.
void BM_PlainCopy(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    Channels in(frames), out(frames);
    for (auto _ : state) {
        std::copy(in.left.begin(), in.left.end(), out.left.begin());
        std::copy(in.right.begin(), in.right.end(), out.right.begin());
        benchmark::DoNotOptimize(out.left.data());
        benchmark::ClobberMemory();
    }
    perFrame(state, frames);
}

#define OLVENTRA_BLOCKS Arg(32)->Arg(128)->Arg(512)->Arg(2048)

BENCHMARK(BM_EngineStep)->OLVENTRA_BLOCKS;
BENCHMARK(BM_EngineStepReconfigured)->OLVENTRA_BLOCKS;
BENCHMARK(BM_ProcessStatic)->OLVENTRA_BLOCKS;
BENCHMARK(BM_ProcessThresholdRamp)->OLVENTRA_BLOCKS;
// Two ways of handling the same block in turns, batch by batch, so that the machine's changes of
// speed fall on both alike; the medians of the batches give each one's time per call in ns.
template <class First, class Second>
std::pair<double, double> inTurns(benchmark::State& state, First&& first, Second&& second)
{
    constexpr int batch = 64;
    std::vector<double> firstTimes, secondTimes;
    bool firstFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool runFirst = (turn == 0) == firstFirst;
            const auto begin = std::chrono::steady_clock::now();
            for (int k = 0; k < batch; ++k) {
                if (runFirst) {
                    first();
                } else {
                    second();
                }
                benchmark::ClobberMemory();
            }
            const auto end = std::chrono::steady_clock::now();
            (runFirst ? firstTimes : secondTimes)
                .push_back(std::chrono::duration<double, std::nano>(end - begin).count());
        }
        firstFirst = !firstFirst;
    }
    const auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2] / batch;
    };
    return {median(firstTimes), median(secondTimes)};
}

// Exact bypass against a plain copy of the same buffers, in turns: the extra ns per call.
void BM_BypassAgainstCopy(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    Settings s = compressing();
    s[olventra::kBypass] = 1.0;
    Rig rig(frames, s);
    const auto [bypass, copy] = inTurns(
        state, [&] { rig.processor->process(rig.data); },
        [&] {
            // The same buffers the bypass copies.
            std::copy(rig.in.left.begin(), rig.in.left.end(), rig.out.left.begin());
            std::copy(rig.in.right.begin(), rig.in.right.end(), rig.out.right.begin());
        });
    state.counters["bypass_ns"] = bypass;
    state.counters["copy_ns"] = copy;
    state.counters["extra_ns"] = bypass - copy;
}

// A threshold ramp through every block against static settings, in turns: per frame and the ratio.
void BM_RampAgainstStatic(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    Rig still(frames, compressing());
    Rig ramping(frames, compressing());
    bool up = false;
    const auto [ramp, fixed] = inTurns(
        state,
        [&] {
            ramping.changes.clear();
            ramping.changes.add(olventra::kThreshold, frames - 1, up ? 0.75 : 0.625);
            up = !up;
            ramping.processor->process(ramping.data);
        },
        [&] {
            still.changes.clear();
            still.processor->process(still.data);
        });
    state.counters["ramp_ns_per_frame"] = ramp / frames;
    state.counters["static_ns_per_frame"] = fixed / frames;
    state.counters["ratio"] = ramp / fixed;
}

BENCHMARK(BM_ProcessBypass)->OLVENTRA_BLOCKS;
BENCHMARK(BM_PlainCopy)->OLVENTRA_BLOCKS;
BENCHMARK(BM_BypassAgainstCopy)->OLVENTRA_BLOCKS->MinTime(1.0);
BENCHMARK(BM_RampAgainstStatic)->OLVENTRA_BLOCKS->MinTime(1.0);

} // namespace
