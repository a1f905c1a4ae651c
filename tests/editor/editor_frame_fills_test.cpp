// The whole resting frame painted by the editor core through this platform's back buffer (Cairo
// on Linux, GDI+ on Windows and under Wine), probed inside its flat fills: both platforms must
// agree with the Linux frame on fills and positions, whatever their edges look like.
#include "frame_fills.h"

#include "controller/controller.h"
#include "editor/editor_core.h"
#include "glass/text.h"

#ifdef _WIN32
#include "gdiplus_png_file.h"
#include "glass/gdiplus/gdiplus_back_buffer.h"
#include "glass/gdiplus/gdiplus_picture.h"
#else
#include "glass/cairo/cairo_back_buffer.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace olventra::testing {
namespace {

// A window in which nothing happens: it is visible and has a frame, and it drops repaint and
// resize requests, so the painted state depends on the core alone.
class RestingWindow : public vst3::WindowServices
{
public:
    bool visible() override { return true; }
    bool animationsOn() override { return true; }
    void invalidate() override {}
    bool hasFrame() override { return true; }
    void requestResize(std::int32_t, std::int32_t) override {}
};

// A poll without an answer, which keeps the graph in the frame free of signals.
bool noPacket(Steinberg::Vst::EditController*, bool, vst3::visual::Packet&)
{
    return false;
}

// A painted frame's pixels: premultiplied 0xAARRGGBB, top row first.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> data;

    // Rows lie end to end without padding, so the width serves as the stride. Nothing checks the
    // range; callers stay inside the frame.
    std::uint32_t at(int x, int y) const { return data[static_cast<std::size_t>(y) * width + x]; }
};

#ifdef _WIN32
bool paintFrame(int width, int height, vst3::EditorCore& core, Pixels& out)
{
    // The buffer ends with this function, so the pixels have to be copied out before it returns.
    glass::GdiplusBackBuffer buffer;
    if (!buffer.paint(width, height, [&](glass::Canvas& canvas) { core.paint(canvas); }))
        return false;
    out.width = width;
    out.height = height;
    out.data.clear();
    for (int y = 0; y < height; ++y) {
        // The stride is in bytes while pixels() points at whole pixels, hence the division by 4.
        // Copying row by row drops whatever lies beyond the width.
        const std::uint32_t* row = buffer.pixels() + static_cast<std::size_t>(y) * buffer.stride() / 4;
        out.data.insert(out.data.end(), row, row + width);
    }
    return true;
}
#else
bool paintFrame(int width, int height, vst3::EditorCore& core, Pixels& out)
{
    glass::CairoBackBuffer buffer;
    cairo_surface_t* surface = buffer.paint(width, height, [&](glass::Canvas& canvas) { core.paint(canvas); });
    // A null surface means that the frame could not be painted; out is then left as it was.
    if (surface == nullptr)
        return false;
    out.width = width;
    out.height = height;
    out.data.clear();
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // The stride counts bytes, so the offset is added to the byte pointer before the cast to
        // pixels.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        out.data.insert(out.data.end(), row, row + width);
    }
    return true;
}
#endif

// Takes the largest difference of the four channels and not their sum: 0xff102030 against
// 0xff142031 gives 4, which the tolerance below still accepts.
int distance(std::uint32_t a, std::uint32_t b)
{
    int most = 0;
    for (int shift : {0, 8, 16, 24})
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
    return most;
}

class EditorFrameFills : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fonts_ = glass::Fonts::load(OLVENTRA_TEST_FONT_DIR);
        ASSERT_NE(fonts_, nullptr) << "Open Sans not found in " OLVENTRA_TEST_FONT_DIR;
        Steinberg::FUnknown* unknown = vst3::Controller::create(nullptr);
        ASSERT_NE(unknown, nullptr);
        // The static_cast holds only while create returns the FUnknown of its IEditController
        // base; the dynamic_cast then checks for the real class.
        controller_ = dynamic_cast<vst3::Controller*>(static_cast<Steinberg::Vst::IEditController*>(unknown));
        ASSERT_NE(controller_, nullptr);
        ASSERT_EQ(controller_->initialize(nullptr), Steinberg::kResultOk);
        // The clock stands still at one moment, so no animation can move while the frame is
        // painted.
        core_ = std::make_unique<vst3::EditorCore>(controller_, controller_->slots, &noPacket, window_, fonts_.get(),
                                                   [] { return std::uint64_t{1'000'000}; });
        presets_ = core_->presetView();
        // The core reads both views in place, so they are members declared ahead of core_ and
        // outlive it.
        core_->showInput(input_);
        core_->showPresets(presets_);
    }

    void TearDown() override
    {
        // The core works on the controller and has to go first. release() then gives back the
        // reference that create() returned.
        core_.reset();
        if (controller_) {
            controller_->terminate();
            controller_->release();
        }
    }

    std::unique_ptr<glass::Fonts> fonts_;
    vst3::Controller* controller_ = nullptr;
    RestingWindow window_;
    vst3::InputView input_;
    vst3::PresetView presets_;
    std::unique_ptr<vst3::EditorCore> core_;
};

TEST_F(EditorFrameFills, MatchTheLinuxFrameInsideEveryRegion)
{
    const int width = core_->sizeState().width;
    const int height = core_->sizeState().height;
    // The probes are fixed pixel positions for this size; at another size they would hit other
    // shapes and fail without a clear reason.
    ASSERT_EQ(width, 1120);
    ASSERT_EQ(height, 680);
    Pixels frame;
    ASSERT_TRUE(paintFrame(width, height, *core_, frame));
    // A small tolerance for the renderers' rounding; each probe's neighbourhood must be the
    // same fill, so a probe that an edge or a shifted shape reaches fails on both platforms.
    constexpr int tolerance = 4;
    for (const FillProbe& probe : frameFills) {
        const int px = static_cast<int>(probe.x);
        const int py = static_cast<int>(probe.y);
        // Checks 25 pixels around each probe, so a probe has to lie at least 2 pixels inside the
        // frame as well as inside its fill.
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const std::uint32_t found = frame.at(px + dx, py + dy);
                EXPECT_LE(distance(found, probe.colour), tolerance)
                    << probe.where << " at (" << px + dx << ", " << py + dy << "): " << std::hex << found
                    << " instead of " << probe.colour;
            }
    }
}

#ifdef _WIN32
// The frame as a PNG file from GDI+'s encoder, read back by the backend's decoder; with
// OLVENTRA_SNAPSHOT_DIR naming a folder, also kept there as editor-wine.png (the README's
// picture of the editor under Wine).
TEST_F(EditorFrameFills, FrameWritesAsAPngFile)
{
    Pixels frame;
    ASSERT_TRUE(paintFrame(1120, 680, *core_, frame));
    std::error_code error;
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path(error) / ("olventra-frame-" + std::to_string(GetCurrentProcessId()));
    ASSERT_TRUE(std::filesystem::create_directory(folder, error)) << folder.string();
    const std::filesystem::path file = folder / "frame.png";
    // The result is kept and asserted only after the clean-up, because a failing ASSERT returns at
    // once and would leave the file and its folder behind.
    const bool written = writePng(file, frame.data.data(), frame.width, frame.height);
    std::vector<std::uint8_t> bytes;
    if (written) {
        bytes.resize(static_cast<std::size_t>(std::filesystem::file_size(file, error)));
        if (FILE* in = _wfopen(file.c_str(), L"rb")) {
            // Shrinks the buffer to what was really read, so a short read does not hand the
            // decoder a tail of zeros.
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
            std::fclose(in);
        }
    }
    std::filesystem::remove(file, error);
    std::filesystem::remove(folder, error);
    ASSERT_TRUE(written);

    std::unique_ptr<glass::Picture> decoded = glass::decodePng(bytes);
    ASSERT_NE(decoded, nullptr);
    ASSERT_EQ(decoded->width(), 1120);
    ASSERT_EQ(decoded->height(), 680);
    const std::uint32_t* pixels = glass::gdiplusPicture(*decoded)->pixels();
    for (const FillProbe& probe : frameFills) {
        const std::size_t at = static_cast<std::size_t>(probe.y) * 1120 + static_cast<std::size_t>(probe.x);
        // PNG is lossless, so the fills must come back exactly, without the tolerance that two
        // renderers need.
        EXPECT_EQ(pixels[at], frame.data[at]) << probe.where;
    }

    // Runs after the checks, so a file that cannot be decoded again is not kept as the picture.
    if (const char* kept = std::getenv("OLVENTRA_SNAPSHOT_DIR")) {
        EXPECT_TRUE(
            writePng(std::filesystem::path(kept) / "editor-wine.png", frame.data.data(), frame.width, frame.height));
    }
}
#endif

} // namespace
} // namespace olventra::testing
