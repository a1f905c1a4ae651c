// The editor view as a host gets it from the built bundle: one at a time per controller, the
// platform types it takes, and the size rule it applies to host-driven resizes.
#include "hosting/plugin_instance.h"
#include "hosting/plugin_module.h"

#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using namespace Steinberg;
using olventra::hosting::PluginInstance;
using olventra::hosting::PluginModule;

class EditorView : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { module = PluginModule::load(OLVENTRA_BUNDLE_PATH); }
    static void TearDownTestSuite() { module.reset(); }

    void SetUp() override { plugin = std::make_unique<PluginInstance>(*module); }

    IPtr<IPlugView> createView(FIDString name) { return owned(plugin->controller()->createView(name)); }

    static inline std::unique_ptr<PluginModule> module;
    std::unique_ptr<PluginInstance> plugin;
};

TEST_F(EditorView, OneEditorPerControllerAtATime)
{
    IPtr<IPlugView> first = createView(Vst::ViewType::kEditor);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(createView(Vst::ViewType::kEditor), nullptr) << "a second editor while the first exists";
    first = nullptr; // the host releases the view
    IPtr<IPlugView> again = createView(Vst::ViewType::kEditor);
    EXPECT_NE(again, nullptr) << "a new editor once the first is gone";
}

TEST_F(EditorView, OnlyTheViewNamedEditor)
{
    for (const char* name : {"Editor", "EDITOR", "editor ", "", "parameters"})
        EXPECT_EQ(createView(name), nullptr) << '"' << name << '"';
    EXPECT_EQ(createView(nullptr), nullptr);
    EXPECT_NE(createView("editor"), nullptr) << "refusals do not count as an open editor";
}

TEST_F(EditorView, TwoInstancesHaveAnEditorEach)
{
    PluginInstance other(*module);
    IPtr<IPlugView> mine = createView("editor");
    IPtr<IPlugView> theirs = owned(other.controller()->createView("editor"));
    EXPECT_NE(mine, nullptr);
    EXPECT_NE(theirs, nullptr);
}

TEST_F(EditorView, X11EmbeddingOnly)
{
    IPtr<IPlugView> view = createView("editor");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    for (FIDString type :
         {kPlatformTypeHWND, kPlatformTypeNSView, "X11EmbedWindowId", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(view->isPlatformTypeSupported(type), kResultFalse) << (type ? type : "null");
    EXPECT_EQ(view->canResize(), kResultTrue);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), 1120);
    EXPECT_EQ(size.getHeight(), 680);
}

TEST_F(EditorView, RefusedAttachCreatesNothing)
{
    IPtr<IPlugView> view = createView("editor");
    ASSERT_NE(view, nullptr);
    int parent = 0;
    EXPECT_EQ(view->attached(&parent, kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ(view->attached(&parent, nullptr), kResultFalse);
    EXPECT_EQ(view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultFalse);
}

TEST_F(EditorView, CheckSizeConstraintFitsTheSizeRule)
{
    IPtr<IPlugView> view = createView("editor");
    ASSERT_NE(view, nullptr);
    const struct {
        ViewRect in;
        ViewRect out;
    } cases[] = {
        {{0, 0, 2000, 10}, {0, 0, 1120, 680}},
        {{10, 20, 500, 0}, {10, 20, 850, 530}},
        {{0, 0, 1000, 1000}, {0, 0, 1000, 607}},
        {{0, 0, 939, 0}, {0, 0, 939, 570}},
        {{5, 5, 5, 5}, {5, 5, 845, 515}},
        {{100, 100, -100, -100}, {100, 100, 940, 610}},
        // Extreme rectangles: no overflow, and the result still obeys the rule.
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MIN, INT_MIN, INT_MIN + 1120, INT_MIN + 680}},
        {{INT_MAX, INT_MAX, INT_MIN, INT_MIN}, {INT_MAX - 840, INT_MAX - 510, INT_MAX, INT_MAX}},
        {{INT_MAX - 100, 0, INT_MAX, 0}, {INT_MAX - 840, 0, INT_MAX, 510}},
    };
    for (const auto& c : cases) {
        ViewRect rect = c.in;
        ASSERT_EQ(view->checkSizeConstraint(&rect), kResultTrue);
        EXPECT_EQ(rect.left, c.out.left);
        EXPECT_EQ(rect.top, c.out.top);
        EXPECT_EQ(rect.right, c.out.right);
        EXPECT_EQ(rect.bottom, c.out.bottom)
            << "from " << c.in.left << "," << c.in.top << "," << c.in.right << "," << c.in.bottom;
    }
    EXPECT_EQ(view->checkSizeConstraint(nullptr), kInvalidArgument);
}

TEST_F(EditorView, OnSizeTakesOnlyRectanglesThatObeyTheRule)
{
    IPtr<IPlugView> view = createView("editor");
    ASSERT_NE(view, nullptr);
    const struct {
        ViewRect rect;
        tresult result;
    } cases[] = {
        {{0, 0, 1000, 607}, kResultTrue},  {{0, 0, 1000, 608}, kResultFalse},
        {{0, 0, 800, 485}, kResultFalse},  {{0, 0, 840, 510}, kResultTrue},
        {{0, 0, 1121, 680}, kResultFalse}, {{10, 10, 1130, 690}, kResultTrue},
        {{0, 0, 1120, 679}, kResultFalse}, {{INT_MIN, 0, INT_MAX, 607}, kResultFalse},
    };
    ViewRect current{0, 0, 1120, 680};
    for (const auto& c : cases) {
        ViewRect rect = c.rect;
        EXPECT_EQ(view->onSize(&rect), c.result) << rect.right - rect.left << "x" << rect.bottom - rect.top;
        if (c.result == kResultTrue)
            current = c.rect;
        ViewRect size;
        view->getSize(&size);
        EXPECT_EQ(size.getWidth(), current.getWidth()) << "a refused size changes nothing";
        EXPECT_EQ(size.getHeight(), current.getHeight());
    }
    EXPECT_EQ(view->onSize(nullptr), kResultFalse);
}

} // namespace
