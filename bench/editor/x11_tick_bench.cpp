// The editor's timer step in a real X server (a private Xvfb) while nothing changes: the X
// event drain and the core's tick, with no repaint and no question to the server.
#include "controller/controller.h"
#include "editor/xvfb_server.h"
#include "hosting/editor_host.h"
#include "platform/x11/editor_view/x11_editor_view.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

using namespace olventra;
using namespace Steinberg;

bool noPacket(Vst::EditController*, bool, vst3::visual::Packet&)
{
    return false;
}

void BM_IdleTickInAnXServer(benchmark::State& state)
{
    const testing::XvfbServer server;
    auto* controller =
        dynamic_cast<vst3::Controller*>(static_cast<Vst::IEditController*>(vst3::Controller::create(nullptr)));
    controller->initialize(nullptr);
    {
        IPtr<hosting::EditorHost> host = hosting::EditorHost::open(1120, 680, "bench");
        auto* editor = new vst3::Editor(controller, controller->slots, &noPacket, nullptr);
        host->setView(editor);
        editor->setFrame(host);
        if (editor->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(host->window())),
                             kPlatformTypeX11EmbedWindowID) != kResultTrue) {
            state.SkipWithError("attach failed");
        } else {
            host->pumpFor(std::chrono::milliseconds(300)); // first paints, then quiet
            const std::uint64_t frames = editor->core().framesPainted();
            for (auto _ : state)
                editor->tick();
            if (editor->core().framesPainted() != frames)
                state.SkipWithError("an idle tick repainted");
            editor->removed();
        }
        editor->setFrame(nullptr);
        host->setView(nullptr);
        editor->release();
    }
    controller->terminate();
    controller->release();
}
BENCHMARK(BM_IdleTickInAnXServer)->Unit(benchmark::kMicrosecond);

// A timer that does nothing at the editor's rate: what the host's own loop costs to wake.
class EmptyTimer : public Linux::ITimerHandler
{
public:
    void PLUGIN_API onTimer() override {}
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One second of silence on the host's UI thread, as an idle DAW runs it: the host's loop sleeps
// until a timer or an X event. Arg 0 is that loop with an empty timer at the editor's 33 ms,
// arg 1 the loop with the editor open; the difference is what an open, idle editor costs.
// "cpu_ms_per_s" is the thread's CPU time per second of wall time.
void BM_SilentSecondOnTheHostsThread(benchmark::State& state)
{
    const testing::XvfbServer server;
    const bool withEditor = state.range(0) != 0;
    auto* controller =
        dynamic_cast<vst3::Controller*>(static_cast<Vst::IEditController*>(vst3::Controller::create(nullptr)));
    controller->initialize(nullptr);
    {
        IPtr<hosting::EditorHost> host = hosting::EditorHost::open(1120, 680, "bench");
        EmptyTimer timer;
        vst3::Editor* editor = nullptr;
        if (withEditor) {
            editor = new vst3::Editor(controller, controller->slots, &noPacket, nullptr);
            host->setView(editor);
            editor->setFrame(host);
            if (editor->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(host->window())),
                                 kPlatformTypeX11EmbedWindowID) != kResultTrue)
                state.SkipWithError("attach failed");
        } else {
            host->registerTimer(&timer, 33);
        }
        host->pumpFor(std::chrono::milliseconds(300)); // first paints, then quiet
        double cpuMs = 0.0;
        for (auto _ : state) {
            const double before = threadCpuMs();
            host->pumpFor(std::chrono::milliseconds(1000));
            cpuMs += threadCpuMs() - before;
        }
        state.counters["cpu_ms_per_s"] = cpuMs / static_cast<double>(state.iterations());
        if (editor != nullptr) {
            editor->removed();
            editor->setFrame(nullptr);
            host->setView(nullptr);
            editor->release();
        } else {
            host->unregisterTimer(&timer);
        }
    }
    controller->terminate();
    controller->release();
}
std::size_t residentKb()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) / 1024;
}

// Opening the editor as a host does, warm (the process has opened it before): from the call of
// attached until its first complete frame has reached the window (the server has read it), then
// closing it again. Counters: the memory an open editor holds ("open_kb") and how much the
// process grew from the first close to the last ("growth_kb", flat when nothing leaks).
void BM_OpenToFirstFrameAndClose(benchmark::State& state)
{
    const testing::XvfbServer server;
    auto* controller =
        dynamic_cast<vst3::Controller*>(static_cast<Vst::IEditController*>(vst3::Controller::create(nullptr)));
    controller->initialize(nullptr);
    {
        IPtr<hosting::EditorHost> host = hosting::EditorHost::open(1120, 680, "bench");
        std::size_t closedKb = 0, firstClosedKb = 0, openKb = 0;
        const auto cycle = [&](benchmark::State* timed) {
            auto* editor = new vst3::Editor(controller, controller->slots, &noPacket, nullptr);
            host->setView(editor);
            editor->setFrame(host);
            if (timed != nullptr)
                timed->ResumeTiming();
            const bool attached = editor->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(host->window())),
                                                   kPlatformTypeX11EmbedWindowID) == kResultTrue;
            // The upload is in flight until the server says it has read the frame.
            while (attached && (editor->core().framesPainted() == 0 || !editor->window()->readyForFrame()))
                host->pump(std::chrono::milliseconds(1));
            if (timed != nullptr)
                timed->PauseTiming();
            openKb = residentKb();
            editor->removed();
            editor->setFrame(nullptr);
            host->setView(nullptr);
            editor->release();
            host->pumpFor(std::chrono::milliseconds(20));
            closedKb = residentKb();
            return attached;
        };
        // Cold: fonts and shared memory set up for the first time.
        if (!cycle(nullptr) || !cycle(nullptr))
            state.SkipWithError("attach failed");
        firstClosedKb = closedKb;
        for (auto _ : state) {
            state.PauseTiming();
            cycle(&state);
            state.ResumeTiming();
        }
        state.counters["open_kb"] = static_cast<double>(openKb) - static_cast<double>(closedKb);
        state.counters["growth_kb"] = static_cast<double>(closedKb) - static_cast<double>(firstClosedKb);
    }
    controller->terminate();
    controller->release();
}
BENCHMARK(BM_OpenToFirstFrameAndClose)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_SilentSecondOnTheHostsThread)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
