// What telemetry costs the audio thread: Processor::process per stereo frame at 48 kHz with the
// editor watching (metering on, every frame captured, thirty packets a second of audio) against
// the same rendering with nobody watching. The editor's ticks and the host's deliveries run
// between blocks, outside the timed stretch, as they belong to other threads. The stretches are
// timed by hand on the monotonic clock: pausing the benchmark's own timer reads the process CPU
// time through a system call each time, whose cost would fall on the watched cases alone.
#include "plugin_pair.h"

#include "params/settings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using telemetry_test::PluginPair;

constexpr int32 blockFrames = 256;
constexpr int blocksPerTick = 6; // about one editor tick (33 ms) of audio per six blocks

enum class Watching { nobody, messages, queue };

// Threshold -20 dB, 4:1, 6 dB knee: steady compression of the test material.
olventra::Settings compressing()
{
    olventra::Settings s = olventra::defaultSettings;
    s[olventra::kThreshold] = 0.75;
    s[olventra::kRatio] = 3.0 / 39.0;
    s[olventra::kKnee] = 6.0 / 36.0;
    return s;
}

void fillMusic(PluginPair& pair)
{
    for (int32 c = 0; c < 2; ++c) {
        float* in = pair.buffers.channel32(kInput, 0, c);
        for (int32 n = 0; n < blockFrames; ++n) {
            const double swell = 0.2 + 0.8 * std::fabs(std::sin(n * 0.0015 + c));
            in[n] = static_cast<float>(swell * (0.5 * std::sin(n * 0.031 * (c + 1)) + 0.3 * std::sin(n * 0.173)));
        }
    }
}

// Starts the pair compressing the test material, watched or not. False when it did not start.
bool startRendering(PluginPair& pair, Watching watching)
{
    if (!pair.start(watching == Watching::queue) || !pair.setSettings(compressing()))
        return false;
    fillMusic(pair);
    pair.buffers.attach(pair.data, blockFrames);
    if (watching != Watching::nobody)
        pair.tick(true);
    return true;
}

void render(benchmark::State& state, Watching watching)
{
    PluginPair pair;
    if (!startRendering(pair, watching)) {
        state.SkipWithError("the plug-in did not start");
        return;
    }

    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        for (int block = 0; block < blocksPerTick; ++block) {
            pair.processor->process(pair.data);
            benchmark::ClobberMemory();
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        if (watching != Watching::nobody)
            pair.tick(true);
    }
    // Seconds per frame.
    constexpr int framesPerIteration = blockFrames * blocksPerTick;
    state.counters["per_frame"] = benchmark::Counter(framesPerIteration, benchmark::Counter::kIsIterationInvariantRate |
                                                                             benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * framesPerIteration);
    pair.shutDown();
}

void NobodyWatching(benchmark::State& state)
{
    render(state, Watching::nobody);
}
void WatchedByMessages(benchmark::State& state)
{
    render(state, Watching::messages);
}
void WatchedByQueue(benchmark::State& state)
{
    render(state, Watching::queue);
}

// The three side by side in one run: a round renders one editor tick's worth of blocks on each
// (in turns, so that machine noise falls on all three alike), and the medians of the rounds give
// each one's time per frame and the watched ones' ratios to the unwatched.
void SideBySide(benchmark::State& state)
{
    constexpr int kinds = 3;
    const Watching watching[kinds] = {Watching::nobody, Watching::messages, Watching::queue};
    PluginPair pairs[kinds];
    for (int k = 0; k < kinds; ++k) {
        if (!startRendering(pairs[k], watching[k])) {
            state.SkipWithError("the plug-in did not start");
            return;
        }
    }
    std::vector<double> seconds[kinds];
    int round = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < kinds; ++turn) {
            const int k = (round + turn) % kinds;
            const auto begin = std::chrono::steady_clock::now();
            for (int block = 0; block < blocksPerTick; ++block) {
                pairs[k].processor->process(pairs[k].data);
                benchmark::ClobberMemory();
            }
            const auto end = std::chrono::steady_clock::now();
            seconds[k].push_back(std::chrono::duration<double>(end - begin).count());
            if (watching[k] != Watching::nobody)
                pairs[k].tick(true);
        }
        ++round;
    }
    double perFrame[kinds];
    for (int k = 0; k < kinds; ++k) {
        std::vector<double>& s = seconds[k];
        std::nth_element(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(s.size() / 2), s.end());
        perFrame[k] = s[s.size() / 2] / (blockFrames * blocksPerTick) * 1e9;
        pairs[k].shutDown();
    }
    state.counters["nobody_ns"] = perFrame[0];
    state.counters["messages_ns"] = perFrame[1];
    state.counters["queue_ns"] = perFrame[2];
    state.counters["messages_ratio"] = perFrame[1] / perFrame[0];
    state.counters["queue_ratio"] = perFrame[2] / perFrame[0];
}

BENCHMARK(NobodyWatching)->UseManualTime()->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(WatchedByMessages)->UseManualTime()->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(WatchedByQueue)->UseManualTime()->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(SideBySide)->MinTime(3.0);

} // namespace
