// The editor's frame cost at full size with every dial and a busy graph, a partial frame that
// repaints the graph alone, and the cost of a tick when nothing changes.
#include "controller/controller.h"
#include "editor/editor_core.h"
#include "editor/layout/layout.h"
#include "editor/paint/graph_plot.h"
#include "glass/cairo/cairo_back_buffer.h"
#include "glass/text.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

using namespace olventra;
using namespace olventra::vst3;

constexpr std::uint64_t fixedNow = 5'000'000;

class QuietWindow : public WindowServices
{
public:
    bool visible() override { return true; }
    bool animationsOn() override { return true; }
    void invalidate() override { ++invalidations; }
    bool hasFrame() override { return true; }
    void requestResize(std::int32_t, std::int32_t) override {}
    std::uint64_t invalidations = 0;
};

bool noPacket(Steinberg::Vst::EditController*, bool, visual::Packet&)
{
    return false;
}

visual::Packet busyPacket();

// The processor's answer to every poll with interest: the busy packet.
bool busyPoll(Steinberg::Vst::EditController*, bool interest, visual::Packet& out)
{
    if (!interest)
        return false;
    out = busyPacket();
    return true;
}

// A packet as loud material gives: every envelope moving, reduction up to 30 dB.
visual::Packet busyPacket()
{
    visual::Packet packet{};
    for (std::size_t i = 0; i < packet.bins.size(); ++i) {
        const float x = static_cast<float>(i);
        const float in = 0.2f + 0.75f * std::fabs(std::sin(x * 0.21f));
        const float out = in * (0.45f + 0.3f * std::fabs(std::cos(x * 0.13f)));
        const float key = 0.5f * std::fabs(std::sin(x * 0.05f));
        packet.bins[i] = {-in, in * 0.93f, -out, out, -key, key, 30.0f * std::fabs(std::sin(x * 0.09f))};
    }
    packet.sequence = 42;
    packet.stamp = static_cast<std::int64_t>(fixedNow);
    packet.keyed = 1;
    packet.engaged = 1;
    return packet;
}

struct Bench {
    // `busy`: the graph shows the busy packet; otherwise no telemetry arrives.
    explicit Bench(bool busy)
    {
        controller =
            dynamic_cast<Controller*>(static_cast<Steinberg::Vst::IEditController*>(Controller::create(nullptr)));
        if (controller == nullptr || controller->initialize(nullptr) != Steinberg::kResultOk)
            throw std::runtime_error("controller");
        fonts = glass::Fonts::load("/usr/share/fonts/truetype/open-sans");
        if (!fonts)
            throw std::runtime_error("Open Sans not found");
        // Every dial away from its rest so each draws an arc.
        const double values[] = {0.7, 0.3, 0.4, 0.2, 0.3, 0.8, 0.62, 0.5, 1.0, 0.0, 0.3, 1.0};
        for (int id = 0; id < 12; ++id)
            controller->setParamNormalized(static_cast<Steinberg::Vst::ParamID>(id), values[id]);
        core = std::make_unique<EditorCore>(controller, controller->slots, busy ? &busyPoll : &noPacket, window,
                                            fonts.get(), [] { return fixedNow; });
        input.advancedOpen = true;
        core->showInput(input);
        core->settleAnimations();
        if (busy) {
            core->tick(); // takes the packet
            if (!core->telemetry().packetValid)
                throw std::runtime_error("the busy packet was refused");
        }
    }
    ~Bench()
    {
        core.reset();
        controller->terminate();
        controller->release();
    }

    Controller* controller = nullptr;
    QuietWindow window;
    InputView input;
    std::unique_ptr<glass::Fonts> fonts;
    std::unique_ptr<EditorCore> core;
    glass::CairoBackBuffer backBuffer;

    // A whole frame at the core's size, as the view paints it.
    cairo_surface_t* render()
    {
        return backBuffer.paint(core->sizeState().width, core->sizeState().height,
                                [this](glass::Canvas& canvas) { core->paint(canvas); });
    }
};

void BM_FullRepaint(benchmark::State& state)
{
    Bench bench(true);
    const auto width = static_cast<std::int32_t>(state.range(0));
    bench.core->setSize(width, width * 680 / 1120);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.render());
    state.SetLabel("busy graph, 11 dials, advanced row open");
}
BENCHMARK(BM_FullRepaint)->Arg(1120)->Arg(840)->Unit(benchmark::kMillisecond);

// A partial frame: only the graph and its right column repainted (their backdrop kept), the rest
// of the back buffer left as it is, as a frame needs when only the telemetry moved.
void BM_GraphOnlyRepaint(benchmark::State& state)
{
    Bench bench(true);
    const auto width = static_cast<std::int32_t>(state.range(0));
    const std::int32_t height = width * 680 / 1120;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    const double scale = static_cast<double>(width) / editor::designWidth;
    cairo_scale(cr, scale, scale);

    const bool advancedOpen = bench.input.advancedOpen;
    const glass::RectF graph = editor::graphArea(advancedOpen);
    const visual::Packet packet = busyPacket();
    Settings settings{};
    for (std::size_t id = 0; id < settings.size(); ++id)
        settings[id] = bench.controller->getParamNormalized(static_cast<Steinberg::Vst::ParamID>(id));
    graph::Backdrop backdrop;
    const graph::View view{&packet, settings, advancedOpen, &backdrop};
    glass::CairoCanvas canvas(cr);
    for (auto _ : state) {
        canvas.save();
        canvas.newPath();
        canvas.rectangle(0.0, graph.y, editor::designWidth, graph.height);
        canvas.clip();
        graph::plot(canvas, *bench.fonts, view);
        canvas.restore();
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetLabel("graph and right column only, backdrop kept");
}
BENCHMARK(BM_GraphOnlyRepaint)->Arg(1120)->Arg(840)->Unit(benchmark::kMillisecond);

void BM_IdleTick(benchmark::State& state)
{
    Bench bench(false);
    bench.render();
    bench.core->tick();
    bench.core->tick();
    bench.window.invalidations = 0;
    for (auto _ : state)
        bench.core->tick();
    if (bench.window.invalidations != 0)
        state.SkipWithError("an idle tick asked for a repaint");
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

} // namespace
