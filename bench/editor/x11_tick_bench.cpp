// The editor's timer step in a real X server (a private Xvfb) while nothing changes: the X
// event drain and the core's tick, with no repaint and no question to the server.
#include "controller/controller.h"
#include "editor/xvfb_server.h"
#include "hosting/editor_host.h"
#include "platform/x11/editor_view/x11_editor_view.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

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

} // namespace
