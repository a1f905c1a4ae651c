// The editor embedded in a host's top-level window, on a bare X server and under a window manager
// (openbox) that reparents the host's window into a frame and gives it the keyboard focus on
// every click: keys reach the host's window, and menus, dial drags and the resize grip keep
// working through those focus changes.
#include "openbox_manager.h"
#include "x11_editor_fixture.h"

#include "editor/input/numeric_entry.h"
#include "params/settings.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <string>
#include <utility>

namespace olventra::testing {
namespace {

enum class Desktop { bare, openbox };

using KeyEvents = std::vector<std::pair<std::uint8_t, xcb_keycode_t>>;

class X11EditorDesktop : public ::testing::TestWithParam<Desktop>
{
protected:
    static void SetUpTestSuite()
    {
        server = std::make_unique<XvfbServer>();
        module = PluginModule::load(OLVENTRA_BUNDLE_PATH);
    }
    static void TearDownTestSuite()
    {
        module.reset();
        server.reset();
    }

    void SetUp() override
    {
        if (GetParam() == Desktop::openbox)
            manager = std::make_unique<OpenboxManager>();
        probe = std::make_unique<Probe>();
        plugin = std::make_unique<PluginInstance>(*module);
        host = EditorHost::open(1120, 680, "desktop host");
        // A manager maps the host's window inside its frame and marks it managed (WM_STATE).
        ASSERT_TRUE(pumpUntil(*host, [&] {
            return probe->mapState(host->window()) == XCB_MAP_STATE_VIEWABLE &&
                   (manager == nullptr || !probe->property32(host->window(), "WM_STATE").empty());
        }));
        view = owned(plugin->controller()->createView("editor"));
        ASSERT_NE(view, nullptr);
        host->setView(view);
        ASSERT_EQ(view->setFrame(host), kResultTrue);
        ASSERT_EQ(view->attached(parentOf(host), kPlatformTypeX11EmbedWindowID), kResultTrue);
        const auto children = probe->childrenSettled(host->window(), 1, host.get());
        ASSERT_EQ(children.size(), 1u);
        child = children[0];
        ASSERT_TRUE(pumpUntil(*host, [&] { return probe->mapState(child) == XCB_MAP_STATE_VIEWABLE; }));
        origin = probe->rootOrigin(child);
    }

    void TearDown() override
    {
        if (view) {
            view->removed();
            view->setFrame(nullptr);
        }
        if (host)
            host->setView(nullptr);
        view = nullptr;
        host = nullptr;
        plugin.reset();
        probe.reset();
        manager.reset();
    }

    // Real pointer input at window pixels of the editor.
    void press(int x, int y) { probe->press(origin.first + x, origin.second + y); }
    void move(int x, int y) { probe->move(origin.first + x, origin.second + y); }
    void click(int x, int y)
    {
        press(x, y);
        probe->release();
    }
    void rightClick(int x, int y) { probe->rightClick(origin.first + x, origin.second + y); }

    // After a click: once the manager has acted on it, the editor holds the keyboard focus, as
    // the user expects when they start typing.
    ::testing::AssertionResult focusSettles()
    {
        if (!probe->syncWithWindowManager())
            return ::testing::AssertionFailure() << "the window manager did not answer";
        if (!pumpUntil(*host, [&] { return probe->focused() == child; }))
            return ::testing::AssertionFailure() << "the focus stays on " << probe->focused();
        return ::testing::AssertionSuccess();
    }

    // The key events sent to the host's window, once `count` arrived (or two seconds passed)
    // and a moment more for any that should not come.
    KeyEvents hostKeys(std::size_t count)
    {
        KeyEvents received;
        const auto collect = [&] {
            const KeyEvents more = probe->sentKeyEvents();
            received.insert(received.end(), more.begin(), more.end());
            return received.size() >= count;
        };
        pumpUntil(*host, collect);
        host->pumpFor(60ms);
        collect();
        return received;
    }

    ComponentHandler& handler() { return plugin->handler(); }
    double value(Vst::ParamID id) { return plugin->controller()->getParamNormalized(id); }
    bool gestureEnded()
    {
        const auto edits = handler().edits();
        return !edits.empty() && edits.back().kind == Edit::Kind::end;
    }

    static inline std::unique_ptr<XvfbServer> server;
    static inline std::unique_ptr<PluginModule> module;
    std::unique_ptr<OpenboxManager> manager;
    std::unique_ptr<Probe> probe;
    std::unique_ptr<PluginInstance> plugin;
    IPtr<EditorHost> host;
    IPtr<IPlugView> view;
    xcb_window_t child = 0;
    std::pair<int, int> origin{0, 0};
};

TEST_P(X11EditorDesktop, KeysTheEditorDoesNotUseReachTheHostsWindowEachPressWithItsRelease)
{
    probe->watchKeys(host->window());
    click(500, 250); // the graph: takes the focus, changes nothing
    ASSERT_TRUE(focusSettles());
    const auto code = [&](xcb_keysym_t keysym) { return probe->keycode(keysym); };
    const auto down = [&](xcb_keysym_t keysym) { return std::pair<std::uint8_t, xcb_keycode_t>(2, code(keysym)); };
    const auto up = [&](xcb_keysym_t keysym) { return std::pair<std::uint8_t, xcb_keycode_t>(3, code(keysym)); };
    static_assert(XCB_KEY_PRESS == 2 && XCB_KEY_RELEASE == 3);

    // Space held while another key goes down and up: the host's transport sees Space released.
    for (const xcb_keysym_t other : {XKB_KEY_Shift_L, XKB_KEY_x, XKB_KEY_Control_L}) {
        SCOPED_TRACE(other);
        probe->key(XKB_KEY_space, true);
        probe->key(other, true);
        probe->key(other, false);
        probe->key(XKB_KEY_space, false);
        const KeyEvents expected{down(XKB_KEY_space), down(other), up(other), up(XKB_KEY_space)};
        EXPECT_EQ(hostKeys(expected.size()), expected);
    }

    // Escape with nothing open, Ctrl+S, F5, a letter and Delete are the host's shortcuts.
    probe->tap(XKB_KEY_Escape);
    probe->key(XKB_KEY_Control_L, true);
    probe->tap(XKB_KEY_s);
    probe->key(XKB_KEY_Control_L, false);
    probe->tap(XKB_KEY_F5);
    probe->tap(XKB_KEY_m);
    probe->tap(XKB_KEY_Delete);
    const KeyEvents shortcuts{down(XKB_KEY_Escape), up(XKB_KEY_Escape),    down(XKB_KEY_Control_L), down(XKB_KEY_s),
                              up(XKB_KEY_s),        up(XKB_KEY_Control_L), down(XKB_KEY_F5),        up(XKB_KEY_F5),
                              down(XKB_KEY_m),      up(XKB_KEY_m),         down(XKB_KEY_Delete),    up(XKB_KEY_Delete)};
    EXPECT_EQ(hostKeys(shortcuts.size()), shortcuts);

    // Keys the editor uses stay with it: Tab focuses the save cell, Shift+Tab back to Makeup,
    // Right turns it. Only Shift, which the editor does not use alone, goes on.
    handler().clear();
    probe->tap(XKB_KEY_Tab);
    probe->key(XKB_KEY_Shift_L, true);
    probe->tap(XKB_KEY_Tab);
    probe->key(XKB_KEY_Shift_L, false);
    probe->tap(XKB_KEY_Right);
    ASSERT_TRUE(pumpUntil(*host, [&] { return gestureEnded(); }));
    EXPECT_EQ(hostKeys(2), (KeyEvents{down(XKB_KEY_Shift_L), up(XKB_KEY_Shift_L)}));
    EXPECT_NE(value(kMakeup), 0.5);

    // A key held while the editor closes is released at once.
    probe->key(XKB_KEY_space, true);
    ASSERT_EQ(hostKeys(1), (KeyEvents{down(XKB_KEY_space)}));
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(hostKeys(1), (KeyEvents{up(XKB_KEY_space)}));
    probe->key(XKB_KEY_space, false);
    EXPECT_TRUE(hostKeys(0).empty()) << "the real release is not passed on a second time";
}

TEST_P(X11EditorDesktop, RightClickMenuRowOpensTheValueEntryEveryTime)
{
    // Right click on Ratio: the menu's corner lands at (260, 554); its first row is "Edit value…".
    for (const char* digit : {"2", "3", "4", "5", "6", "7"}) {
        SCOPED_TRACE(digit);
        handler().clear();
        rightClick(260, 600);
        ASSERT_TRUE(focusSettles());
        click(360, 569);
        ASSERT_TRUE(focusSettles());
        probe->tap(XKB_KEY_0 + static_cast<xcb_keysym_t>(digit[0] - '0'));
        probe->tap(XKB_KEY_Return);
        const double typed = vst3::parsePlainValue(kRatio, digit).value();
        ASSERT_TRUE(pumpUntil(*host, [&] { return value(kRatio) == typed; })) << "now " << value(kRatio);
        EXPECT_TRUE(oneGesture(handler().edits(), kRatio, typed));
    }
}

TEST_P(X11EditorDesktop, ShortDialDragsEachMakeOneWholeGesture)
{
    // Ratio, 145 pixels up to the top of its travel, then back down, five times; each press
    // well apart from the last, so none is a double-click. Halfway through every other drag the
    // focus goes to the host's window, as a window manager that acts on the click late moves it.
    for (int drag = 0; drag < 5; ++drag) {
        SCOPED_TRACE(drag);
        const bool up = drag % 2 == 0;
        const int x = up ? 250 : 270;
        handler().clear();
        ASSERT_TRUE(probe->syncWithWindowManager()); // done with the last press
        press(x, 600);
        host->pumpFor(20ms);
        for (int step = 1; step <= 5; ++step) {
            move(x, 600 + (up ? -29 : 29) * step);
            if (step == 3 && drag % 2 == 1)
                probe->focus(host->window());
            host->pumpFor(20ms);
        }
        probe->release();
        ASSERT_TRUE(pumpUntil(*host, [&] { return gestureEnded(); }));
        EXPECT_TRUE(oneGesture(handler().edits(), kRatio, up ? 1.0 : 0.0));
        EXPECT_EQ(value(kRatio), up ? 1.0 : 0.0);
    }
}

TEST_P(X11EditorDesktop, GripDragAsksTheHostAndDoubleClickRestores)
{
    click(500, 250); // the editor has the focus, and the manager moves it on the grip's press
    ASSERT_TRUE(focusSettles());
    press(1108, 668);
    host->pumpFor(50ms);
    for (int step = 1; step <= 6; ++step) {
        move(1108 - 60 * step, 668 + 2 * step); // ends 360 left, 12 down
        if (step == 2)
            probe->focus(host->window()); // as a manager acting late on the press does
        host->pumpFor(30ms);
    }
    probe->release();
    pumpUntil(*host, [&] { return host->resizes().size() >= 5; });
    host->pumpFor(100ms); // the release, and nothing more asked
    ASSERT_EQ(host->resizes().size(), 5u) << "one request per new width: 1060, 1000, 940, 880, 840";
    EXPECT_EQ(host->resizes().back().asked.getWidth(), 840);
    EXPECT_EQ(host->resizes().back().result, kResultTrue);
    ASSERT_TRUE(pumpUntil(*host, [&] { return probe->geometry(child).width == 840; }));

    // Double-click on the grip, now at the bottom right of 840 × 510: back to full size. The
    // manager acts on each press before passing it on; the second waits until it acted on the
    // first (a press that reached openbox while it was busy with the one before was seen lost).
    ASSERT_TRUE(probe->syncWithWindowManager());
    origin = probe->rootOrigin(child);
    click(832, 502);
    ASSERT_TRUE(probe->syncWithWindowManager());
    click(832, 502);
    pumpUntil(*host, [&] { return host->resizes().size() >= 6; });
    ASSERT_EQ(host->resizes().size(), 6u);
    EXPECT_EQ(host->resizes().back().asked.getWidth(), 1120);
    EXPECT_TRUE(pumpUntil(*host, [&] { return probe->geometry(child).width == 1120; }));
}

INSTANTIATE_TEST_SUITE_P(Desktops, X11EditorDesktop, ::testing::Values(Desktop::bare, Desktop::openbox),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                             return std::string(info.param == Desktop::bare ? "WithoutWindowManager" : "UnderOpenbox");
                         });

} // namespace
} // namespace olventra::testing
