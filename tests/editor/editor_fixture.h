#pragma once

// The editor core without a window: a real controller, a fake window, a fake clock and a fake
// telemetry poll that hands out whatever the test queued.

#include "controller/controller.h"
#include "editor/editor_core.h"
#ifdef _WIN32
#include "glass/gdiplus/gdiplus_back_buffer.h"
#else
#include "glass/cairo/cairo_back_buffer.h"
#endif
#include "glass/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace olventra::testing {

// This platform's back buffer, as the view keeps it, and the rows of the frame last painted into
// it (from the buffer and what its paint returned), top first, `stride` bytes apart.
struct FrameRows {
    const unsigned char* data = nullptr;
    int stride = 0;
};
#ifdef _WIN32
using BackBuffer = glass::GdiplusBackBuffer;
inline FrameRows frameRows(const BackBuffer& buffer, bool)
{
    return {reinterpret_cast<const unsigned char*>(buffer.pixels()), buffer.stride()};
}
#else
using BackBuffer = glass::CairoBackBuffer;
inline FrameRows frameRows(const BackBuffer&, cairo_surface_t* image)
{
    return {cairo_image_surface_get_data(image), cairo_image_surface_get_stride(image)};
}
#endif

class FakeWindow : public vst3::WindowServices
{
public:
    bool shown = true;
    bool animations = true;
    bool frame = true;
    int invalidations = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> requests;

    bool visible() override { return shown; }
    bool animationsOn() override { return animations; }
    void invalidate() override { ++invalidations; }
    bool hasFrame() override { return frame; }
    void requestResize(std::int32_t width, std::int32_t height) override { requests.emplace_back(width, height); }
};

// The poll hands out `pending` once (when asked with interest) and records every call.
// `duringPoll` runs inside each call, as the request's round trip does.
struct FakeTelemetry {
    static inline std::optional<vst3::visual::Packet> pending;
    static inline std::vector<bool> calls;
    static inline std::function<void()> duringPoll;

    static bool poll(Steinberg::Vst::EditController*, bool interest, vst3::visual::Packet& out)
    {
        calls.push_back(interest);
        if (duringPoll)
            duringPoll();
        if (!interest || !pending)
            return false;
        out = *pending;
        pending.reset();
        return true;
    }
};

inline const glass::Fonts& testFonts()
{
    static const std::unique_ptr<glass::Fonts> loaded = glass::Fonts::load(OLVENTRA_TEST_FONT_DIR);
    if (!loaded)
        throw std::runtime_error("Open Sans not found in " OLVENTRA_TEST_FONT_DIR);
    return *loaded;
}

// A packet with steady signals: input ±0.5, delivered ±0.25, key ±0.1, `reduction` dB.
inline vst3::visual::Packet steadyPacket(std::int64_t stamp, float reduction = 9.0f)
{
    vst3::visual::Packet packet{};
    for (std::size_t i = 0; i < packet.bins.size(); ++i)
        packet.bins[i] = {-0.5f, 0.5f, -0.25f, 0.25f, -0.1f, 0.1f, reduction};
    packet.sequence = 7;
    packet.stamp = stamp;
    packet.keyed = 1;
    packet.engaged = 1;
    return packet;
}

class EditorCoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeTelemetry::pending.reset();
        FakeTelemetry::calls.clear();
        FakeTelemetry::duringPoll = nullptr;
        Steinberg::FUnknown* unknown = vst3::Controller::create(nullptr);
        ASSERT_NE(unknown, nullptr);
        controller = dynamic_cast<vst3::Controller*>(static_cast<Steinberg::Vst::IEditController*>(unknown));
        ASSERT_NE(controller, nullptr);
        ASSERT_EQ(controller->initialize(nullptr), Steinberg::kResultOk);
        makeCore();
    }

    void TearDown() override
    {
        core.reset();
        if (controller) {
            controller->terminate();
            controller->release();
        }
    }

    void makeCore()
    {
        core = std::make_unique<vst3::EditorCore>(controller, controller->slots, &FakeTelemetry::poll, window,
                                                  &testFonts(), [this] { return now; });
        // Without the input and the preset panel, the test stands in for them.
        shownInput = {};
        shownPresets = core->presetView();
        core->showInput(shownInput);
        core->showPresets(shownPresets);
    }

    // Paints a whole frame at the core's size into the back buffer, as the view does: the image
    // (on Windows, whether it was painted).
    auto render()
    {
        return backBuffer.paint(core->sizeState().width, core->sizeState().height,
                                [this](glass::Canvas& canvas) { core->paint(canvas); });
    }

    // Ticks until nothing animates any more, then forgets the invalidations.
    void settle()
    {
        for (int i = 0; i < 40; ++i) {
            core->tick();
            now += 33;
        }
        window.invalidations = 0;
        FakeTelemetry::calls.clear();
    }

    std::uint64_t now = 1'000'000;
    vst3::Controller* controller = nullptr;
    FakeWindow window;
    // What the input and the preset panel would show.
    vst3::InputView shownInput;
    vst3::PresetView shownPresets;
    std::unique_ptr<vst3::EditorCore> core;
    BackBuffer backBuffer;
};

} // namespace olventra::testing
