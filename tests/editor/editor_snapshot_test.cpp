// The editor view's offscreen frames as a host without a window gets them: from the built bundle,
// through createView("editor") and the view's IEditorSnapshot.
#include "frame_pixels.h"

#include "editor/editor_snapshot.h"

#include "hosting/plugin_instance.h"
#include "hosting/plugin_module.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace Steinberg;
using olventra::hosting::PluginInstance;
using olventra::hosting::PluginModule;
using olventra::testing::fixedColours;
using olventra::vst3::IEditorSnapshot;

constexpr std::uint32_t untouched = 0x12345678;

// A host's pixel buffer, rows `padding` pixels longer than the frame so that stride handling shows.
struct Frame {
    Frame(int32 width, int32 height, int32 padding = 0)
        : width(width), height(height), stride((width + padding) * 4),
          pixels(static_cast<std::size_t>((width + padding) * height), untouched)
    {}

    // The pixel at design point (x, y), as 0xAARRGGBB.
    std::uint32_t at(double x, double y) const
    {
        const auto px = static_cast<std::size_t>(x * width / 1120.0);
        const auto py = static_cast<std::size_t>(y * height / 680.0);
        return pixels[py * static_cast<std::size_t>(stride / 4) + px];
    }

    bool allUntouched() const
    {
        for (const std::uint32_t pixel : pixels)
            if (pixel != untouched)
                return false;
        return true;
    }

    int32 width;
    int32 height;
    int32 stride;
    std::vector<std::uint32_t> pixels;
};

class EditorSnapshot : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { module = PluginModule::load(OLVENTRA_BUNDLE_PATH); }
    static void TearDownTestSuite() { module.reset(); }

    void SetUp() override
    {
        plugin = std::make_unique<PluginInstance>(*module);
        view = owned(plugin->controller()->createView(Vst::ViewType::kEditor));
        ASSERT_NE(view, nullptr);
        snapshot = FUnknownPtr<IEditorSnapshot>(view);
        ASSERT_TRUE(snapshot) << "the editor view offers no IEditorSnapshot";
    }

    tresult paint(Frame& frame, TBool* telemetryShown = nullptr)
    {
        return snapshot->snapshotFrame(frame.width, frame.height, frame.stride, frame.pixels.data(), telemetryShown);
    }

    static inline std::unique_ptr<PluginModule> module;
    std::unique_ptr<PluginInstance> plugin;
    IPtr<IPlugView> view;
    FUnknownPtr<IEditorSnapshot> snapshot;
};

TEST_F(EditorSnapshot, PaintsTheEditorsFixedColoursAtAllowedSizes)
{

    const struct {
        int32 width, height, padding;
    } sizes[] = {{1120, 680, 0}, {840, 510, 0}, {1000, 607, 3}, {1120, 680, 16}};
    for (const auto& size : sizes) {
        Frame frame(size.width, size.height, size.padding);
        TBool telemetryShown = true;
        ASSERT_EQ(paint(frame, &telemetryShown), kResultTrue) << size.width << "x" << size.height;
        EXPECT_FALSE(telemetryShown) << "no audio has been processed";
        for (const auto& probe : fixedColours)
            EXPECT_EQ(frame.at(probe.x, probe.y), probe.colour)
                << probe.where << " at " << size.width << "x" << size.height << " padding " << size.padding;
        // Padding past each row belongs to the host.
        for (int32 row = 0; row < frame.height && size.padding > 0; ++row)
            for (int32 column = frame.width; column < frame.stride / 4; ++column)
                ASSERT_EQ(frame.pixels[static_cast<std::size_t>(row * (frame.stride / 4) + column)], untouched)
                    << "row " << row << " column " << column;
        ViewRect viewSize;
        ASSERT_EQ(view->getSize(&viewSize), kResultTrue);
        EXPECT_EQ(viewSize.getWidth(), size.width) << "the view reports the size it painted at";
        EXPECT_EQ(viewSize.getHeight(), size.height);
    }
}

TEST_F(EditorSnapshot, RefusesSizesOutsideTheSizeRule)
{
    const struct {
        int32 width, height;
    } sizes[] = {{1000, 608}, {1000, 606}, {1200, 728}, {839, 509}, {560, 340}, {0, 0}, {-1120, -680}, {1120, 0}};
    for (const auto& size : sizes) {
        const int32 rowWidth = size.width > 0 ? size.width : 1;
        Frame frame(rowWidth, size.height > 0 ? size.height : 1);
        EXPECT_EQ(snapshot->snapshotFrame(size.width, size.height, frame.stride, frame.pixels.data(), nullptr),
                  size.width > 0 ? kResultFalse : kInvalidArgument)
            << size.width << "x" << size.height;
        EXPECT_TRUE(frame.allUntouched()) << size.width << "x" << size.height;
    }
    Frame good(1120, 680);
    EXPECT_EQ(paint(good), kResultTrue) << "refusals leave the view working";
}

TEST_F(EditorSnapshot, RefusesMissingPixelsAndShortRows)
{
    Frame frame(840, 510);
    EXPECT_EQ(snapshot->snapshotFrame(840, 510, frame.stride, nullptr, nullptr), kInvalidArgument);
    for (const int32 stride : {0, -3360, 840 * 4 - 1, 840})
        EXPECT_EQ(snapshot->snapshotFrame(840, 510, stride, frame.pixels.data(), nullptr), kInvalidArgument)
            << "stride " << stride;
    EXPECT_TRUE(frame.allUntouched());
}

TEST_F(EditorSnapshot, ShowsParameterValuesSetThroughTheController)
{
    Frame before(1120, 680);
    ASSERT_EQ(paint(before), kResultTrue);
    Vst::IEditController& controller = *plugin->controller();
    bool changed = false;
    for (int32 index = 0; index < controller.getParameterCount() && !changed; ++index) {
        Vst::ParameterInfo info{};
        ASSERT_EQ(controller.getParameterInfo(index, info), kResultTrue);
        if ((info.flags & Vst::ParameterInfo::kCanAutomate) == 0)
            continue;
        const Vst::ParamValue was = controller.getParamNormalized(info.id);
        controller.setParamNormalized(info.id, was > 0.5 ? 0.0 : 1.0);
        Frame after(1120, 680);
        ASSERT_EQ(paint(after), kResultTrue);
        changed = after.pixels != before.pixels;
    }
    EXPECT_TRUE(changed) << "no automatable parameter changed the painted frame";
}

} // namespace
