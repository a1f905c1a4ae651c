// What telemetry costs the audio thread: Processor::process per stereo frame at 48 kHz with the
// editor watching (metering on, every frame captured, thirty packets a second of audio) against
// the same rendering with nobody watching. The editor's ticks and the host's deliveries run
// between blocks with the timer paused, as they belong to other threads.
#include "plugin_pair.h"

#include "params/settings.h"

#include <benchmark/benchmark.h>

#include <cmath>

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

void render(benchmark::State& state, Watching watching)
{
    PluginPair pair;
    if (!pair.start(watching == Watching::queue) || !pair.setSettings(compressing())) {
        state.SkipWithError("the plug-in did not start");
        return;
    }
    fillMusic(pair);
    pair.buffers.attach(pair.data, blockFrames);
    if (watching != Watching::nobody)
        pair.tick(true);

    int block = 0;
    for (auto _ : state) {
        pair.processor->process(pair.data);
        benchmark::ClobberMemory();
        if (++block == blocksPerTick) {
            block = 0;
            state.PauseTiming();
            if (watching != Watching::nobody)
                pair.tick(true);
            state.ResumeTiming();
        }
    }
    // Seconds per frame.
    state.counters["per_frame"] =
        benchmark::Counter(blockFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * blockFrames);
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

BENCHMARK(NobodyWatching)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(WatchedByMessages)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(WatchedByQueue)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
