// Cost of the drawing kit on a software Cairo surface at the editor's largest size, 1120 × 680.
// Every case reports its time per drawing; the frame case draws what a busy frame asks of the
// kit: the graph with a busy packet, all eleven dials with value and name texts, the header's
// emblem, logo, texts and glyphs.
#include "editor/paint/graph_plot.h"
#include "glass/brand.h"
#include "glass/cairo/cairo_canvas.h"
#include "glass/consumption.h"
#include "glass/dial_cache.h"
#include "glass/glyph.h"
#include "glass/rotary.h"
#include "glass/text.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

using namespace olventra;

// Members are built in declaration order, so the image surface exists before the context drawn on
// it, and the context before the canvas that wraps it; reordering these fields would hand an unset
// pointer to the next one.
struct Surface {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1120, 680);
    cairo_t* cr = cairo_create(surface);
    // Mutable because the benchmarks hold a const Surface while the drawing calls take the canvas
    // as a plain reference.
    mutable glass::CairoCanvas canvas{cr};
    ~Surface()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void clear() const
    {
        // cairo_paint fills the current clip whatever the scale, so in drawFrame the whole image
        // is covered even when the frame itself is drawn at 0.75.
        cairo_set_source_rgb(cr, 0x24 / 255.0, 0x25 / 255.0, 0x26 / 255.0);
        cairo_paint(cr);
    }
};

const glass::Fonts& fonts()
{
    // Loaded on the first call and shared by the cases that draw text. A failed load is remembered
    // as null, so later calls throw as well rather than trying again.
    static const std::unique_ptr<glass::Fonts> loaded = glass::Fonts::load(OLVENTRA_BENCH_FONT_DIR);
    if (!loaded)
        throw std::runtime_error("Open Sans not found");
    return *loaded;
}

// Music-like envelopes: every bin different, reduction up to 18 dB, key in use.
vst3::visual::Packet busyPacket()
{
    vst3::visual::Packet packet{};
    for (std::size_t i = 0; i < packet.bins.size(); ++i) {
        // beat stays between 0.1 and 0.9, which puts the last field, 18 * beat, between 1.8 and
        // 16.2. Bin 0 has beat 0.1 and no jitter, giving -0.1, 0.1, -0.06, 0.06, -0.03, 0.035 and
        // 1.8.
        const float beat = std::fabs(std::sin(static_cast<float>(i) * 0.23f)) * 0.8f + 0.1f;
        // Added to both ends of the first pair, so it shifts that span up or down without changing
        // its width of 2 * beat.
        const float jitter = 0.1f * std::sin(static_cast<float>(i) * 1.7f);
        packet.bins[i] = {-beat + jitter, beat + jitter, -0.6f * beat, 0.6f * beat,
                          -0.3f * beat,   0.35f * beat,  18.0f * beat};
    }
    packet.keyed = 1;
    packet.engaged = 1;
    return packet;
}

void BM_RotaryResting(benchmark::State& state)
{
    const Surface s;
    for (auto _ : state)
        glass::rotary(s.canvas, {100, 100}, 35, 0.75, 0.0, false, 0.0);
    cairo_surface_flush(s.surface);
}
BENCHMARK(BM_RotaryResting)->Unit(benchmark::kMicrosecond);

void BM_RotaryDragged(benchmark::State& state)
{
    const Surface s;
    // Carried from one iteration to the next, so successive drawings differ, unlike the resting
    // case, which repeats the same arguments.
    double phase = 0.0;
    for (auto _ : state) {
        glass::rotary(s.canvas, {100, 100}, 35, 0.95, 0.0, true, phase);
        phase += 0.066; // a 33 ms tick at two units per second
    }
}
BENCHMARK(BM_RotaryDragged)->Unit(benchmark::kMicrosecond);

void BM_Glyph(benchmark::State& state)
{
    const Surface s;
    for (auto _ : state)
        glass::glyph(s.canvas, glass::EqGlyph::Save, {100, 30}, 0xffe8eaee, 20);
}
BENCHMARK(BM_Glyph)->Unit(benchmark::kMicrosecond);

void BM_Text(benchmark::State& state)
{
    const Surface s;
    for (auto _ : state)
        fonts().text(s.canvas, "-18.0 dB", {50, 50, 84, 40}, 13, 0xffebeff4, true, true);
}
BENCHMARK(BM_Text)->Unit(benchmark::kMicrosecond);

// A top-bar cell (69 × 60) and the advanced row (1041.8 × 114) burning in.
void BM_Consumption(benchmark::State& state)
{
    const Surface s;
    const glass::RectF area =
        state.range(0) == 0 ? glass::RectF{69.4556f, 0, 69.4556f, 60} : glass::RectF{0, 421, 1041.8334f, 114};
    // The tighter of the two ratios wins, then the clamp applies. The cell gives min(60 / 82,
    // 69.4556 / 135), about 0.51; the row gives 114 / 82, about 1.39, which is cut to 1.
    const float scale = std::clamp(std::min(area.height / 82.0f, area.width / 135.0f), 0.18f, 1.0f);
    float t = 0.0f;
    for (auto _ : state) {
        glass::drawVivoredConsumption(s.canvas, area, t, t, false, true, 1234567, scale, [&] {
            cairo_rectangle(s.cr, area.x, area.y, area.width, area.height);
            cairo_set_source_rgb(s.cr, 0.3, 0.3, 0.4);
            cairo_fill(s.cr);
        });
        // Sweeps the progress in steps of 0.03 and wraps to 0.05 once past 0.95, so the figure
        // averages over the stages of the effect instead of timing a single one.
        t = t > 0.95f ? 0.05f : t + 0.03f;
    }
}
BENCHMARK(BM_Consumption)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Arg: the unchanging layer kept as a picture (1) or drawn each time (0).
void BM_GraphPlot(benchmark::State& state)
{
    const Surface s;
    const vst3::visual::Packet packet = busyPacket();
    // Lives outside the loop so that a kept picture can serve later iterations; the view only
    // points to it.
    vst3::graph::Backdrop backdrop;
    vst3::graph::View view{&packet, defaultSettings, false, state.range(0) ? &backdrop : nullptr};
    view.settings[kExternalKey] = 1.0;
    for (auto _ : state)
        vst3::graph::plot(s.canvas, fonts(), view);
}
BENCHMARK(BM_GraphPlot)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Positions are in 1120 × 680 units and the scale maps them to the window width. The save and
// restore pair keeps that scale from piling up: without it a second frame at 0.75 would be drawn
// at 0.5625.
void drawFrame(const Surface& s, const vst3::graph::View& view, brand::Logo* logo, double scale,
               glass::DialCache& dials)
{
    glass::Canvas& canvas = s.canvas;
    canvas.save();
    canvas.scale(scale, scale);
    s.clear();
    brand::draw(canvas, 12, 15.5f, 30, 30);
    fonts().text(canvas, "OLVENTRA", {48, 6.5f, 141, 31}, 20.5f, 0xfff0ede4, false, true);
    fonts().text(canvas, "DYNAMICS", {51, 38, 132, 13}, 11, 0xffb1b9c3, false, true);
    brand::drawLogo(canvas, logo, {200, 19, 71, 24});
    constexpr glass::EqGlyph cells[] = {glass::EqGlyph::Save, glass::EqGlyph::ChevronLeft, glass::EqGlyph::ChevronRight,
                                        glass::EqGlyph::List, glass::EqGlyph::Dots,        glass::EqGlyph::Info,
                                        glass::EqGlyph::Bell};
    for (int i = 0; i < 7; ++i)
        glass::glyph(canvas, cells[i], {static_cast<float>(330 + 100 * i), 30}, 0xffe8eaee, 20);
    fonts().text(canvas, "Gentle Bus", {347, 0, 138, 60}, 15, 0xffe8eaee, true, true);
    vst3::graph::plot(canvas, fonts(), view);
    // Centres the dial and its value text in a cell of the given width, with the name across the
    // full cell below. Dials go through the cache here, not straight to glass::rotary.
    const auto dial = [&](float x, float top, float width, double value, const char* label, const char* name) {
        dials.rotary(canvas, {x + width / 2, top + 44}, 35, value, 0.0, false, 0.0);
        fonts().text(canvas, label, {x + width / 2 - 42, top + 25, 84, 40}, 13, 0xffebeff4, true, true);
        fonts().text(canvas, name, {x, top + 80, width, 25}, 14, 0xffd3dde7, true, false);
    };
    for (int i = 0; i < 6; ++i)
        dial(i * 173.6389f, 535, 173.6389f, 0.15 * i + 0.1, "-18.0 dB", "Threshold");
    // Five wider cells fill the same 1041.8 units as the six below, inside the advanced row that
    // spans 421 to 535.
    for (int i = 0; i < 5; ++i)
        dial(i * 208.36667f, 423, 208.36667f, 0.2 * i, "60.0 dB", "Range");
    fonts().text(canvas, "Drag a dial  \u2022  Scroll to fine-tune  \u2022  Double-click to reset", {16, 646, 1056, 32},
                 12, 0xffaebcc8, false, false);
    canvas.restore();
    // Inside the timed call, so finishing any pending drawing counts towards the frame.
    cairo_surface_flush(s.surface);
}

// Args: window width (1120 or 840); resting dials and the graph's fixed layer kept as pictures (1)
// or drawn each time (0).
void BM_BusyFrame(benchmark::State& state)
{
    const Surface s;
    const vst3::visual::Packet packet = busyPacket();
    // Advanced row open: all eleven dials, the graph squeezed above them.
    vst3::graph::View view{&packet, defaultSettings, true};
    view.settings[kExternalKey] = 1.0;
    const brand::Picture logo = brand::openLogo();
    // 840 gives 0.75, so the frame takes up 840 × 510 of a surface that stays at full size.
    const double scale = static_cast<double>(state.range(0)) / 1120.0;
    glass::DialCache dials;
    vst3::graph::Backdrop backdrop;
    if (state.range(1))
        view.backdrop = &backdrop;
    for (auto _ : state) {
        drawFrame(s, view, logo.get(), scale, dials);
        // Emptied after each frame so that no dial picture carries over to the next; the backdrop
        // pointer was left unset above for the same case.
        if (state.range(1) == 0)
            dials.clear();
    }
}
BENCHMARK(BM_BusyFrame)->Args({1120, 1})->Args({840, 1})->Args({1120, 0})->Unit(benchmark::kMillisecond);

} // namespace
