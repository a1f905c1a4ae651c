#include "editor/paint/graph_plot.h"

#include "glass/test_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

namespace graph = olventra::vst3::graph;
namespace visual = olventra::vst3::visual;
using olventra::Settings;
using olventra::glass::Fonts;
using olventra::testing::Canvas;
using olventra::testing::colourDistance;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr std::uint32_t frame = 0xff242526;

const Fonts& fonts()
{
    static const std::unique_ptr<Fonts> loaded = Fonts::load(OLVENTRA_TEST_FONT_DIR);
    if (!loaded)
        throw std::runtime_error("Open Sans not found in " OLVENTRA_TEST_FONT_DIR);
    return *loaded;
}

// Steady signals: input ±0.5, delivered ±0.2, key ±0.1, 12 dB of reduction, key and engine on.
visual::Packet steadyPacket()
{
    visual::Packet packet{};
    for (visual::Bin& bin : packet.bins)
        bin = {-0.5f, 0.5f, -0.2f, 0.2f, -0.1f, 0.1f, 12.0f};
    packet.sequence = 1;
    packet.keyed = 1;
    packet.engaged = 1;
    return packet;
}

struct Plotted {
    Canvas canvas{1120, 680, frame};
    explicit Plotted(const graph::View& view) { graph::plot(canvas.drawing(), fonts(), view); }
    std::uint32_t at(int x, int y) const { return canvas.pixel(x, y); }
};

graph::View viewOf(const visual::Packet* packet, Settings settings = olventra::defaultSettings, bool advanced = false)
{
    return {packet, settings, advanced, nullptr, frame};
}

double binX(int i)
{
    return i * 1033.8334 / 191 + 4;
}

TEST(GraphScale, SteppedFromTheDeepestFiniteReduction)
{
    const struct {
        float deepest;
        int scale;
    } cases[] = {{0.0f, 24},  {-3.0f, 24}, {12.0f, 24}, {24.0f, 24},  {24.1f, 36}, {36.0f, 36}, {47.9f, 48},
                 {60.0f, 60}, {72.0f, 72}, {72.5f, 80}, {100.0f, 80}, {nan, 24},   {inf, 24},   {-inf, 24}};
    EXPECT_EQ(graph::reductionScale(nullptr), 24);
    for (const auto& c : cases) {
        visual::Packet packet{};
        packet.bins[100].reduction = c.deepest;
        EXPECT_EQ(graph::reductionScale(&packet), c.scale) << "deepest " << c.deepest;
    }
    // Non-finite bins are skipped, not allowed to hide a finite reduction.
    visual::Packet mixed{};
    mixed.bins[3].reduction = nan;
    mixed.bins[4].reduction = 30.0f;
    mixed.bins[5].reduction = inf;
    EXPECT_EQ(graph::reductionScale(&mixed), 36);
}

TEST(GraphKeyStatus, FollowsKeySettingAndPacket)
{
    Settings internal = olventra::defaultSettings;
    Settings external = internal;
    external[olventra::kExternalKey] = 1.0;
    visual::Packet keyed{};
    keyed.keyed = 1;
    const visual::Packet unkeyed{};
    const struct {
        const Settings* settings;
        const visual::Packet* packet;
        const char* text;
    } cases[] = {
        {&internal, nullptr, "INTERNAL KEY"},           {&internal, &keyed, "INTERNAL KEY"},
        {&external, nullptr, "WAITING FOR KEY STATUS"}, {&external, &keyed, "\u25CF  KEY"},
        {&external, &unkeyed, "KEY NOT ROUTED"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(graph::keyStatus(*c.settings, c.packet), c.text);
}

TEST(GraphPlot, WithoutPacketShowsBackgroundColumnAndWaiting)
{
    const Plotted plotted(viewOf(nullptr));
    ASSERT_TRUE(plotted.canvas.healthy());
    plotted.canvas.keep("graph_waiting");
    // The background gradient runs from 0xff17212c at y 60 to 0xff111620 at y 535.
    EXPECT_LE(colourDistance(plotted.at(300, 61), 0xff17212c), 1);
    EXPECT_LE(colourDistance(plotted.at(300, 533), 0xff111620), 1);
    EXPECT_LE(colourDistance(plotted.at(300, 100), 0xff16202b), 1);
    EXPECT_EQ(plotted.at(1100, 200), 0xff191b22u); // right column
    EXPECT_EQ(plotted.at(300, 40), frame);         // the header is not ours
    EXPECT_EQ(plotted.at(300, 600), frame);        // nor the dial row
    // "Waiting for audio" in light grey around the middle of (0, 262, W, 40).
    int light = 0;
    for (int y = 270; y < 295; ++y)
        for (int x = 440; x < 600; ++x)
            light += ((plotted.at(x, y) >> 8) & 0xFF) > 0x80 ? 1 : 0;
    EXPECT_GT(light, 100);
}

TEST(GraphPlot, AdvancedRowSqueezesTheGraphInto60To421)
{
    const visual::Packet packet = steadyPacket();
    const Plotted open(viewOf(&packet, olventra::defaultSettings, true));
    const Plotted closed(viewOf(&packet));
    EXPECT_EQ(open.canvas.countOther(0, 422, 1120, 680, frame), 0);
    EXPECT_GT(closed.canvas.countOther(0, 422, 1120, 535, frame), 0);
    // The input envelope's edge at 220 − 95 · 0.5 moves to 60 + 112.5 · 0.76 = 145.5.
    EXPECT_GT(colourDistance(open.at(500, 150), closed.at(500, 150)), 10);
}

TEST(GraphPlot, PacketDrawsEnvelopesAndReductionTrace)
{
    const visual::Packet packet = steadyPacket();
    const Plotted plotted(viewOf(&packet));
    const Plotted empty(viewOf(nullptr));
    plotted.canvas.keep("graph_steady");
    // Between the input contour (172.5) and the delivered one (201): input fill 0x4a6991ba over
    // the background.
    EXPECT_LE(colourDistance(plotted.at(500, 185), 0xff2e3f53), 3);
    // Reduction fill between the zero line (353) and the trace (353 + 12/24 · 130.8 = 418.4).
    const std::uint32_t reduced = plotted.at(500, 390);
    EXPECT_GT(reduced & 0xFF, 0x50u);                         // purple: strong blue
    EXPECT_GT((reduced >> 16) & 0xFF, (reduced >> 8) & 0xFF); // red above green
    EXPECT_EQ(plotted.at(500, 455), empty.at(500, 455));      // below the trace: background only
    EXPECT_EQ(plotted.at(500, 118), empty.at(500, 118));      // above the input: background only
}

TEST(GraphPlot, NonFiniteBinsAreDrawnAsZero)
{
    visual::Packet packet = steadyPacket();
    for (int i = 90; i <= 100; ++i)
        packet.bins[i] = {nan, inf, -inf, nan, nan, nan, nan};
    const Plotted plotted(viewOf(&packet));
    const Plotted empty(viewOf(nullptr));
    ASSERT_TRUE(plotted.canvas.healthy());
    const int x = static_cast<int>(binX(95));
    EXPECT_EQ(plotted.at(x, 390), empty.at(x, 390)); // the trace sits on the zero line there
    EXPECT_EQ(plotted.at(x, 185), empty.at(x, 185)); // the envelopes collapse to the centre
    EXPECT_NE(plotted.at(300, 390), empty.at(300, 390));

    visual::Packet allNan{};
    for (visual::Bin& bin : allNan.bins)
        bin = {nan, nan, nan, nan, nan, nan, nan};
    allNan.engaged = allNan.keyed = 1;
    const Plotted broken(viewOf(&allNan));
    EXPECT_TRUE(broken.canvas.healthy());
}

TEST(GraphPlot, SamplesBeyondFullScaleAreDrawnAtFullScale)
{
    visual::Packet loud = steadyPacket();
    visual::Packet full = steadyPacket();
    for (std::size_t i = 0; i < visual::binCount; ++i) {
        loud.bins[i].inLow = -5.0f;
        loud.bins[i].inHigh = 5.0f;
        full.bins[i].inLow = -1.0f;
        full.bins[i].inHigh = 1.0f;
    }
    const Plotted a(viewOf(&loud));
    const Plotted b(viewOf(&full));
    EXPECT_TRUE(a.canvas.samePixels(b.canvas));
    const Plotted empty(viewOf(nullptr));
    EXPECT_NE(a.at(500, 130), empty.at(500, 130)); // inside 220 − 95 = 125
    EXPECT_EQ(a.at(500, 118), empty.at(500, 118));
}

TEST(GraphPlot, EngagedAndKeyedSelectTheirEnvelopes)
{
    const visual::Packet both = steadyPacket();
    visual::Packet bypassed = both;
    bypassed.engaged = 0;
    visual::Packet unkeyed = both;
    unkeyed.keyed = 0;
    const Plotted withBoth(viewOf(&both));
    const Plotted withoutOutput(viewOf(&bypassed));
    const Plotted withoutKey(viewOf(&unkeyed));
    EXPECT_NE(withBoth.at(500, 205), withoutOutput.at(500, 205)); // delivered band ±0.2
    EXPECT_EQ(withBoth.at(500, 185), withoutOutput.at(500, 185)); // input-only band unchanged
    EXPECT_NE(withBoth.at(500, 215), withoutKey.at(500, 215));    // key band ±0.1
    EXPECT_EQ(withBoth.at(500, 205), withoutKey.at(500, 205));
}

TEST(GraphPlot, LabelsFollowScaleBypassStyleAndKey)
{
    const auto sameRegion = [](const Plotted& a, const Plotted& b, int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (a.at(x, y) != b.at(x, y))
                    return false;
        return true;
    };
    visual::Packet shallow = steadyPacket(); // 12 dB: scale 24
    visual::Packet edge = steadyPacket();
    edge.bins[7].reduction = 24.0f; // still 24
    visual::Packet deep = steadyPacket();
    deep.bins[7].reduction = 100.0f; // 80
    const Plotted a(viewOf(&shallow));
    const Plotted b(viewOf(&edge));
    const Plotted c(viewOf(&deep));
    // dB labels in the right column from y 341 down to 496.
    EXPECT_TRUE(sameRegion(a, b, 1042, 335, 1120, 500));
    EXPECT_FALSE(sameRegion(a, c, 1042, 335, 1120, 500));

    Settings bypass = olventra::defaultSettings;
    bypass[olventra::kBypass] = 1.0;
    bypass[olventra::kStyle] = 1.0;
    bypass[olventra::kExternalKey] = 1.0;
    const Plotted plain(viewOf(&shallow));
    const Plotted changed(viewOf(&shallow, bypass));
    EXPECT_FALSE(sameRegion(plain, changed, 1042, 65, 1120, 90)); // "BYPASS" for "0 SAMPLES"
    EXPECT_FALSE(sameRegion(plain, changed, 16, 65, 289, 90));    // "LEVEL" for "CLEAN"
    EXPECT_FALSE(sameRegion(plain, changed, 879, 65, 1034, 90));  // "●  KEY" for "INTERNAL KEY"
    EXPECT_TRUE(sameRegion(plain, changed, 0, 100, 1042, 535));   // the plot itself is unchanged
}

TEST(GraphBackdrop, KeptLayerDrawsWhatThePlotDraws)
{
    const visual::Packet packet = steadyPacket();
    graph::Backdrop backdrop;
    unsigned long long expectedReuses = 0;
    for (const double scale : {1.0, 0.75, 0.8660714}) {
        for (const bool advanced : {false, true}) {
            for (const visual::Packet* shown : {&packet, static_cast<const visual::Packet*>(nullptr)}) {
                SCOPED_TRACE(testing::Message()
                             << "scale " << scale << (advanced ? " advanced" : "") << (shown ? " packet" : " waiting"));
                Canvas direct(1120, 680, frame);
                Canvas kept(1120, 680, frame);
                cairo_scale(direct.cr(), scale, scale);
                cairo_scale(kept.cr(), scale, scale);
                graph::View view = viewOf(shown, olventra::defaultSettings, advanced);
                graph::plot(direct.drawing(), fonts(), view);
                view.backdrop = &backdrop;
                graph::plot(kept.drawing(), fonts(), view);
                int largest = 0;
                for (int y = 0; y < 680; ++y)
                    for (int x = 0; x < 1120; ++x)
                        largest = std::max(largest, colourDistance(direct.pixel(x, y), kept.pixel(x, y)));
                // Blended as one layer instead of shape by shape: equal up to 8-bit rounding.
                EXPECT_LE(largest, 2);
                // The second paint with the same transform and squeeze reuses the picture.
                if (!shown)
                    ++expectedReuses;
                EXPECT_EQ(backdrop.reuses(), expectedReuses);
            }
        }
    }
    backdrop.clear();
    Canvas canvas(1120, 680, frame);
    graph::View view = viewOf(nullptr);
    view.backdrop = &backdrop;
    graph::plot(canvas.drawing(), fonts(), view);
    EXPECT_EQ(backdrop.reuses(), expectedReuses);
    EXPECT_TRUE(canvas.healthy());
}

// The kept layer's inside is copied, not blended: whatever the frame held there before, the graph's
// inside comes out the same (where the background meets the right column at a fractional scale
// too), and only its partly covered rim shows what lay beneath.
TEST(GraphBackdrop, KeptLayerInsideIsCopiedWhateverTheFrameHeld)
{
    for (const double scale : {1.0, 0.75, 0.8660714}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        graph::Backdrop backdrop;
        Canvas usual(1120, 680, frame);
        Canvas odd(1120, 680, 0xffff0000);
        graph::View view = viewOf(nullptr);
        view.backdrop = &backdrop;
        for (Canvas* canvas : {&usual, &odd}) {
            cairo_scale(canvas->cr(), scale, scale);
            graph::plot(canvas->drawing(), fonts(), view);
        }
        const int top = static_cast<int>(std::ceil(60 * scale));
        const int bottom = static_cast<int>(std::floor(535 * scale));
        int differing = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < static_cast<int>(1120 * scale); ++x)
                differing += usual.pixel(x, y) != odd.pixel(x, y);
        EXPECT_EQ(differing, 0);
        EXPECT_NE(usual.pixel(10, top - 1), odd.pixel(10, top - 1)) << "above the graph the frame beneath still shows";
    }
}

} // namespace
