// The editor in a real X server (a private Xvfb): embedding, host- and grip-driven resizes,
// hiding, two editors, a host that destroys its window first, what stays registered, and real
// pointer and key input reaching the host as gestures.
#include "editor_fixture.h"
#include "host_handler_fake.h"
#include "xvfb_server.h"

#include "platform/xsettings_bytes.h"

#include "editor/dial_math.h"
#include "editor/editor.h"
#include "editor/numeric_entry.h"
#include "editor/user_texts.h"
#include "hosting/editor_host.h"
#include "hosting/plugin_instance.h"
#include "hosting/plugin_module.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace olventra::testing {
namespace {

using namespace Steinberg;
using namespace std::chrono_literals;
using hosting::ComponentHandler;
using hosting::EditorHost;
using hosting::PluginInstance;
using hosting::PluginModule;
using olventra::testing::SettingsBytes;

// The test's own view of the X server, as another client sees it.
class Probe
{
public:
    Probe() : connection_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection_))
            throw std::runtime_error("cannot connect to Xvfb");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~Probe() { xcb_disconnect(connection_); }

    std::vector<xcb_window_t> children(xcb_window_t window)
    {
        std::vector<xcb_window_t> out;
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (tree) {
            const xcb_window_t* list = xcb_query_tree_children(tree);
            out.assign(list, list + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
        return out;
    }

    // Waits up to a second for the window to have `count` children (other clients' requests
    // reach the server in their own time).
    std::vector<xcb_window_t> childrenSettled(xcb_window_t window, std::size_t count, EditorHost* host = nullptr)
    {
        std::vector<xcb_window_t> found;
        for (int i = 0; i < 100; ++i) {
            found = children(window);
            if (found.size() == count)
                break;
            if (host)
                host->pump(10ms);
            else
                std::this_thread::sleep_for(10ms);
        }
        return found;
    }

    xcb_get_geometry_reply_t geometry(xcb_window_t window)
    {
        xcb_get_geometry_reply_t out{};
        if (auto* reply = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr)) {
            out = *reply;
            std::free(reply);
        }
        return out;
    }

    std::uint8_t mapState(xcb_window_t window)
    {
        std::uint8_t state = 0xff;
        if (auto* reply =
                xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr)) {
            state = reply->map_state;
            std::free(reply);
        }
        return state;
    }

    std::vector<std::uint32_t> property32(xcb_window_t window, const char* name)
    {
        auto* atom =
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 1, std::strlen(name), name), nullptr);
        std::vector<std::uint32_t> out;
        if (atom) {
            auto* reply = xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 16),
                nullptr);
            if (reply && reply->format == 32) {
                const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
                out.assign(values, values + xcb_get_property_value_length(reply) / 4);
            }
            std::free(reply);
            std::free(atom);
        }
        return out;
    }

    // 0xRRGGBB of one window pixel.
    std::uint32_t pixel(xcb_window_t window, int x, int y)
    {
        auto* image = xcb_get_image_reply(
            connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, 1, 1, ~0u), nullptr);
        std::uint32_t value = 0xffffffff;
        if (image && xcb_get_image_data_length(image) >= 4)
            std::memcpy(&value, xcb_get_image_data(image), 4);
        std::free(image);
        return value & 0xffffff;
    }

    // Plays an XSETTINGS manager on screen 0 that announces Gtk/EnableAnimations.
    void announceAnimations(bool on)
    {
        const xcb_atom_t settings = atom("_XSETTINGS_SETTINGS");
        if (manager_ == 0) {
            manager_ = xcb_generate_id(connection_);
            const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
            xcb_create_window(connection_, XCB_COPY_FROM_PARENT, manager_, root_, 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
        }
        const auto bytes =
            SettingsBytes(false).text("Net/ThemeName", "Test").integer("Gtk/EnableAnimations", on).bytes();
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, manager_, settings, settings, 8,
                            static_cast<std::uint32_t>(bytes.size()), bytes.data());
        xcb_set_selection_owner(connection_, manager_, atom("_XSETTINGS_S0"), XCB_CURRENT_TIME);
        xcb_aux_sync();
    }

    void setMapped(xcb_window_t window, bool mapped)
    {
        if (mapped)
            xcb_map_window(connection_, window);
        else
            xcb_unmap_window(connection_, window);
        xcb_aux_sync();
    }

    // Real pointer input through the XTEST extension, in root coordinates.
    void move(int x, int y) { fake(XCB_MOTION_NOTIFY, 0, x, y); }
    void press(int x, int y) { move(x, y), fake(XCB_BUTTON_PRESS, 1, 0, 0); }
    void release() { fake(XCB_BUTTON_RELEASE, 1, 0, 0); }
    void wheel(int x, int y, bool up)
    {
        move(x, y);
        fake(XCB_BUTTON_PRESS, up ? 4 : 5, 0, 0);
        fake(XCB_BUTTON_RELEASE, up ? 4 : 5, 0, 0);
    }
    void rightClick(int x, int y)
    {
        move(x, y);
        fake(XCB_BUTTON_PRESS, 3, 0, 0);
        fake(XCB_BUTTON_RELEASE, 3, 0, 0);
    }

    // Real key input through XTEST, by keysym (the keycode comes from the server's keyboard map).
    void key(xcb_keysym_t keysym, bool down) { fake(down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode(keysym), 0, 0); }
    void keyCode(xcb_keycode_t code, bool down) { fake(down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, 0, 0); }
    // Gives `code` the lower and upper case of a letter, as a keyboard remapping tool does.
    void remap(xcb_keycode_t code, xcb_keysym_t lower, xcb_keysym_t upper)
    {
        const xcb_keysym_t syms[] = {lower, upper};
        xcb_change_keyboard_mapping(connection_, 1, code, 2, syms);
        xcb_aux_sync();
    }
    void tap(xcb_keysym_t keysym)
    {
        key(keysym, true);
        key(keysym, false);
    }
    // A keyboard grab elsewhere (a host's menu, a desktop switcher) while our button is held.
    bool grabKeyboard()
    {
        auto* reply = xcb_grab_keyboard_reply(
            connection_,
            xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        const bool grabbed = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        return grabbed;
    }
    void ungrabKeyboard()
    {
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        xcb_aux_sync();
    }
    void focus(xcb_window_t window)
    {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_aux_sync();
    }

    // Key events that other clients sent to `window` (send_event), as (type, keycode).
    void watchKeys(xcb_window_t window)
    {
        const std::uint32_t events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &events);
        xcb_aux_sync();
    }
    std::vector<std::uint8_t> sentKeys()
    {
        std::vector<std::uint8_t> types;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const bool sent = (event->response_type & 0x80) != 0;
            const std::uint8_t type = event->response_type & 0x7f;
            if (sent && (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE))
                types.push_back(type);
            std::free(event);
        }
        return types;
    }

    xcb_keycode_t keycode(xcb_keysym_t keysym)
    {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* map = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<std::uint8_t>(count)),
            nullptr);
        xcb_keycode_t found = 0;
        if (map) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            for (int code = 0; code < count && found == 0; ++code)
                for (int i = 0; i < map->keysyms_per_keycode; ++i)
                    if (syms[code * map->keysyms_per_keycode + i] == keysym)
                        found = static_cast<xcb_keycode_t>(setup->min_keycode + code);
            std::free(map);
        }
        if (found == 0)
            throw std::runtime_error("no keycode for a keysym in Xvfb's keyboard map");
        return found;
    }

private:
    void fake(std::uint8_t type, std::uint8_t detail, int x, int y)
    {
        xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root_ : XCB_NONE,
                            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
        xcb_aux_sync();
    }
    xcb_atom_t atom(const char* name)
    {
        auto* reply =
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    }
    void xcb_aux_sync()
    {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_window_t manager_ = 0;
};

// The window's pixel once the editor has painted it: pumps the host's run loop for up to two
// seconds (a loaded machine may take several ticks), then answers what is there.
std::uint32_t paintedPixel(Probe& probe, EditorHost& host, xcb_window_t window, int x, int y, std::uint32_t expected)
{
    std::uint32_t value = probe.pixel(window, x, y);
    for (int i = 0; i < 100 && value != expected; ++i) {
        host.pump(20ms);
        value = probe.pixel(window, x, y);
    }
    return value;
}

// Pumps the host's run loop until `done` holds or two seconds passed; answers `done`.
template <typename Done>
bool pumpUntil(EditorHost& host, Done done)
{
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (!done() && std::chrono::steady_clock::now() < end)
        host.pump(10ms);
    return done();
}

void* parentOf(const IPtr<EditorHost>& host)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(host->window()));
}

class X11Editor : public ::testing::Test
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
        probe = std::make_unique<Probe>();
        plugin = std::make_unique<PluginInstance>(*module);
        host = EditorHost::open(1120, 680, "test host");
        view = owned(plugin->controller()->createView("editor"));
        ASSERT_NE(view, nullptr);
        host->setView(view);
    }

    void TearDown() override
    {
        if (view)
            view->setFrame(nullptr);
        if (host)
            host->setView(nullptr);
        view = nullptr;
        host = nullptr;
        plugin.reset();
    }

    void attach()
    {
        ASSERT_EQ(view->setFrame(host), kResultTrue);
        ASSERT_EQ(view->attached(parentOf(host), kPlatformTypeX11EmbedWindowID), kResultTrue);
        host->pumpFor(150ms);
    }

    xcb_window_t editorWindow()
    {
        const auto found = probe->childrenSettled(host->window(), 1, host.get());
        return found.size() == 1 ? found[0] : 0;
    }

    static inline std::unique_ptr<XvfbServer> server;
    static inline std::unique_ptr<PluginModule> module;
    std::unique_ptr<Probe> probe;
    std::unique_ptr<PluginInstance> plugin;
    IPtr<EditorHost> host;
    IPtr<IPlugView> view;
};

TEST_F(X11Editor, EmbedsAMappedPaintedChildWithXembedInfo)
{
    attach();
    const xcb_window_t child = editorWindow();
    ASSERT_NE(child, 0u);
    const auto geometry = probe->geometry(child);
    EXPECT_EQ(geometry.x, 0);
    EXPECT_EQ(geometry.y, 0);
    EXPECT_EQ(geometry.width, 1120);
    EXPECT_EQ(geometry.height, 680);
    EXPECT_EQ(probe->mapState(child), XCB_MAP_STATE_VIEWABLE) << "we map ourselves";
    EXPECT_EQ(probe->property32(child, "_XEMBED_INFO"), (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(host->timerCount(), 1u);
    EXPECT_EQ(host->handlerCount(), 1u);
    EXPECT_GT(host->timerCalls(), 0u);
    EXPECT_EQ(paintedPixel(*probe, *host, child, 150, 5, 0x242526u), 0x242526u) << "the header was painted";
    EXPECT_EQ(paintedPixel(*probe, *host, child, 430, 8, 0x0e0f11u), 0x0e0f11u) << "the name cell was painted";

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(host->timerCount(), 0u) << "timer left registered";
    EXPECT_EQ(host->handlerCount(), 0u) << "event handler left registered";
    EXPECT_TRUE(probe->childrenSettled(host->window(), 0).empty()) << "window left behind";
    EXPECT_EQ(host->errorCount(), 0u);
}

TEST_F(X11Editor, HostDrivenResizesFollowTheRule)
{
    attach();
    const xcb_window_t child = editorWindow();
    ASSERT_NE(child, 0u);
    ViewRect tooTall{0, 0, 1000, 608};
    EXPECT_EQ(view->onSize(&tooTall), kResultFalse);
    host->pumpFor(50ms);
    EXPECT_EQ(probe->geometry(child).width, 1120);

    ViewRect fits{0, 0, 1000, 607};
    EXPECT_EQ(view->onSize(&fits), kResultTrue);
    EXPECT_TRUE(pumpUntil(*host, [&] { return probe->geometry(child).width == 1000; }));
    EXPECT_EQ(probe->geometry(child).height, 607);
    EXPECT_EQ(paintedPixel(*probe, *host, child, 990, 600, 0x242526u), 0x242526u) << "painted at the new size";
    view->removed();
}

TEST_F(X11Editor, GripDragAndDoubleClickAskTheHost)
{
    attach();
    const xcb_window_t child = editorWindow();
    ASSERT_NE(child, 0u);
    // The host window sits at the root's origin (no window manager), so window = root pixels.
    probe->press(1108, 668);
    host->pumpFor(50ms);
    for (int step = 1; step <= 6; ++step) {
        probe->move(1108 - 60 * step, 668 + 2 * step); // ends 360 left, 12 down
        host->pumpFor(30ms);
    }
    probe->release();
    pumpUntil(*host, [&] { return host->resizes().size() >= 5; });
    host->pumpFor(100ms); // the release, and nothing more asked
    ASSERT_EQ(host->resizes().size(), 5u) << "one request per new width: 1060, 1000, 940, 880, 840";
    const ViewRect last = host->resizes().back().asked;
    EXPECT_EQ(last.getWidth(), 840);
    EXPECT_EQ(last.getHeight(), 510);
    EXPECT_EQ(host->resizes().back().result, kResultTrue);
    EXPECT_TRUE(pumpUntil(*host, [&] { return probe->geometry(child).width == 840; }));

    // Double-click on the grip, now at the bottom right of 840 × 510: back to full size.
    for (int click = 0; click < 2; ++click) {
        probe->press(832, 502);
        probe->release();
    }
    pumpUntil(*host, [&] { return host->resizes().size() >= 6; });
    ASSERT_EQ(host->resizes().size(), 6u);
    EXPECT_EQ(host->resizes().back().asked.getWidth(), 1120);
    EXPECT_TRUE(pumpUntil(*host, [&] { return probe->geometry(child).width == 1120; }));
    view->removed();
}

TEST_F(X11Editor, FrameHandedOverAfterAttachingJoinsTheRunLoopThen)
{
    ASSERT_EQ(view->attached(parentOf(host), kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(host->timerCount(), 0u);
    ASSERT_EQ(view->setFrame(host), kResultTrue);
    EXPECT_EQ(host->timerCount(), 1u);
    EXPECT_EQ(host->handlerCount(), 1u);
    host->pumpFor(80ms);
    EXPECT_NE(editorWindow(), 0u);
    view->removed();
    EXPECT_EQ(host->timerCount(), 0u);
    EXPECT_EQ(host->handlerCount(), 0u);
}

TEST_F(X11Editor, WithoutARunLoopAttachFailsCleanlyAndCanBeRetried)
{
    host->offerRunLoop(false);
    ASSERT_EQ(view->setFrame(host), kResultTrue);
    EXPECT_EQ(view->attached(parentOf(host), kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_TRUE(probe->childrenSettled(host->window(), 0).empty());

    host->offerRunLoop(true);
    view->setFrame(nullptr);
    attach();
    EXPECT_NE(editorWindow(), 0u);
    view->removed();
}

TEST_F(X11Editor, RefusesABadParentOrASecondAttach)
{
    ASSERT_EQ(view->setFrame(host), kResultTrue);
    void* notAWindow = reinterpret_cast<void*>(std::uintptr_t{0x1fffff});
    EXPECT_EQ(view->attached(notAWindow, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(host->timerCount(), 0u);
    ASSERT_EQ(view->attached(parentOf(host), kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(view->attached(parentOf(host), kPlatformTypeX11EmbedWindowID), kResultFalse);
    host->pumpFor(50ms);
    EXPECT_EQ(probe->childrenSettled(host->window(), 1).size(), 1u);
    view->removed();
}

TEST_F(X11Editor, HostDestroyingItsWindowFirstIsSurvived)
{
    attach();
    ASSERT_NE(editorWindow(), 0u);
    host->destroyWindow();
    host->pumpFor(150ms); // ticks on a window that no longer exists
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(host->timerCount(), 0u);
    EXPECT_EQ(host->handlerCount(), 0u);
    view->setFrame(nullptr);
    view = nullptr; // released after its window went: no crash
}

TEST_F(X11Editor, TwoEditorsOfTwoInstancesOpenAndClose)
{
    attach();
    PluginInstance second(*module);
    IPtr<EditorHost> secondHost = EditorHost::open(840, 510, "second host");
    IPtr<IPlugView> secondView = owned(second.controller()->createView("editor"));
    ASSERT_NE(secondView, nullptr);
    secondHost->setView(secondView);
    ViewRect small{0, 0, 840, 510};
    ASSERT_EQ(secondView->onSize(&small), kResultTrue);
    ASSERT_EQ(secondView->setFrame(secondHost), kResultTrue);
    ASSERT_EQ(secondView->attached(parentOf(secondHost), kPlatformTypeX11EmbedWindowID), kResultTrue);
    for (int i = 0; i < 5; ++i) {
        host->pump(20ms);
        secondHost->pump(20ms);
    }
    const auto secondChildren = probe->childrenSettled(secondHost->window(), 1);
    ASSERT_EQ(secondChildren.size(), 1u);
    EXPECT_EQ(probe->geometry(secondChildren[0]).width, 840);

    EXPECT_EQ(view->removed(), kResultOk);
    secondHost->pumpFor(80ms);
    EXPECT_EQ(secondHost->timerCount(), 1u) << "the other editor keeps running";
    EXPECT_EQ(paintedPixel(*probe, *secondHost, secondChildren[0], 150, 5, 0x242526u), 0x242526u);
    EXPECT_EQ(secondView->removed(), kResultOk);
    EXPECT_EQ(secondHost->timerCount(), 0u);
    secondView->setFrame(nullptr);
    secondHost->setView(nullptr);
}

using Edit = hosting::ComponentHandler::Edit;

// VST 3's virtual key code of Space and its modifier flag of Ctrl (the command key off macOS).
constexpr int16 hostKeySpace = 7;
constexpr int16 hostCommand = 1 << 2;

// The host's record as gestures: each must be begin, at least one perform, end, of one parameter.
::testing::AssertionResult oneGesture(const std::vector<Edit>& edits, Vst::ParamID id, double last)
{
    if (edits.size() < 3 || edits.front().kind != Edit::Kind::begin || edits.back().kind != Edit::Kind::end)
        return ::testing::AssertionFailure() << edits.size() << " calls, not one begin ... end";
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const bool inside = i > 0 && i + 1 < edits.size();
        if (edits[i].id != id || (inside && edits[i].kind != Edit::Kind::perform))
            return ::testing::AssertionFailure() << "call " << i << " is not part of one gesture of " << id;
    }
    if (edits[edits.size() - 2].value != last)
        return ::testing::AssertionFailure() << "last value " << edits[edits.size() - 2].value << ", not " << last;
    return ::testing::AssertionSuccess();
}

TEST_F(X11Editor, RealPointerAndKeysChangeValuesAsOneGestureEach)
{
    attach();
    ASSERT_NE(editorWindow(), 0u);
    ComponentHandler& handler = plugin->handler();
    const auto ratio = [&] { return plugin->controller()->getParamNormalized(kRatio); };
    ASSERT_EQ(ratio(), 0.0);

    // Drag Ratio 145 pixels up: from 1:1 to the top of its travel.
    handler.clear();
    probe->press(260, 600);
    host->pumpFor(30ms);
    for (int step = 1; step <= 5; ++step) {
        probe->move(260, 600 - 29 * step);
        host->pumpFor(20ms);
    }
    probe->release();
    ASSERT_TRUE(pumpUntil(*host, [&] {
        const auto edits = handler.edits();
        return !edits.empty() && edits.back().kind == Edit::Kind::end;
    }));
    EXPECT_TRUE(oneGesture(handler.edits(), kRatio, 1.0));
    EXPECT_EQ(ratio(), 1.0);

    // Ctrl+Z in our window (the click took the keyboard focus) undoes the drag.
    handler.clear();
    probe->key(XKB_KEY_Control_L, true);
    probe->tap(XKB_KEY_z);
    probe->key(XKB_KEY_Control_L, false);
    ASSERT_TRUE(pumpUntil(*host, [&] { return ratio() == 0.0; }));
    EXPECT_TRUE(oneGesture(handler.edits(), kRatio, 0.0));

    // Right click, "Edit value…", type 4 over the selected text, Enter.
    handler.clear();
    probe->rightClick(260, 600); // the menu's corner lands at (260, 554)
    host->pumpFor(60ms);
    probe->press(360, 569);
    probe->release();
    host->pumpFor(60ms);
    probe->tap(XKB_KEY_4);
    probe->tap(XKB_KEY_Return);
    const double typed = vst3::parsePlainValue(kRatio, "4").value();
    ASSERT_TRUE(pumpUntil(*host, [&] { return ratio() == typed; }));
    EXPECT_TRUE(oneGesture(handler.edits(), kRatio, typed));

    // A host that also forwards keys is ignored while our window has the focus (no double undo),
    // and a plain Space is always the host's.
    handler.clear();
    EXPECT_EQ(view->onKeyDown(u'z', 0, hostCommand), kResultFalse);
    EXPECT_EQ(view->onKeyDown(u' ', hostKeySpace, 0), kResultFalse);
    host->pumpFor(40ms);
    EXPECT_TRUE(handler.edits().empty());
    EXPECT_EQ(ratio(), typed);

    // With the focus elsewhere, the forwarded Ctrl+Z is ours.
    probe->focus(host->window());
    host->pumpFor(60ms);
    EXPECT_EQ(view->onKeyDown(u'z', 0, hostCommand), kResultTrue);
    EXPECT_EQ(view->onKeyUp(u'z', 0, hostCommand), kResultFalse);
    EXPECT_TRUE(oneGesture(handler.edits(), kRatio, 0.0));
    EXPECT_EQ(view->onKeyDown(u' ', hostKeySpace, 0), kResultFalse);

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(host->errorCount(), 0u);
}

TEST_F(X11Editor, WheelDoubleClickArrowsAndTheMenuKeyInARealWindow)
{
    attach();
    ASSERT_NE(editorWindow(), 0u);
    ComponentHandler& handler = plugin->handler();
    const auto value = [&](int p) { return plugin->controller()->getParamNormalized(static_cast<Vst::ParamID>(p)); };
    const auto calls = [&](std::size_t n) { return pumpUntil(*host, [&] { return handler.edits().size() >= n; }); };

    // One wheel notch up on Attack (button 4).
    handler.clear();
    const double attack = value(kAttack);
    probe->wheel(434, 600, true);
    ASSERT_TRUE(calls(3));
    const double notched = vst3::undial(kAttack, vst3::dial(kAttack, attack) + vst3::dialStep);
    EXPECT_TRUE(oneGesture(handler.edits(), kAttack, notched));

    // A double-click resets it: the first click's empty drag, then one reset gesture.
    handler.clear();
    for (int click = 0; click < 2; ++click) {
        probe->press(434, 600);
        probe->release();
    }
    ASSERT_TRUE(calls(5));
    const auto edits = handler.edits();
    ASSERT_EQ(edits.size(), 5u);
    EXPECT_EQ(edits[1].kind, Edit::Kind::end) << "the first click's drag, empty";
    EXPECT_TRUE(oneGesture({edits.begin() + 2, edits.end()}, kAttack, attack));

    // Shift+Tab from nothing focuses Makeup; Right turns it by one dial step.
    handler.clear();
    probe->key(XKB_KEY_Shift_L, true);
    probe->tap(XKB_KEY_Tab); // arrives as ISO_Left_Tab
    probe->key(XKB_KEY_Shift_L, false);
    probe->tap(XKB_KEY_Right);
    ASSERT_TRUE(calls(3));
    EXPECT_TRUE(oneGesture(handler.edits(), kMakeup, vst3::undial(kMakeup, 0.5 + vst3::dialStep)));

    // The Menu key opens its menu; Down and Enter pick "Reset to default".
    handler.clear();
    probe->tap(XKB_KEY_Menu);
    probe->tap(XKB_KEY_Down);
    probe->tap(XKB_KEY_Return);
    ASSERT_TRUE(calls(3));
    EXPECT_TRUE(oneGesture(handler.edits(), kMakeup, 0.5));
    EXPECT_EQ(view->removed(), kResultOk);
}

TEST_F(X11Editor, LostGrabOrRemovalMidDragEndsTheGestureOnce)
{
    attach();
    ASSERT_NE(editorWindow(), 0u);
    ComponentHandler& handler = plugin->handler();
    const auto ended = [&] {
        const auto edits = handler.edits();
        return !edits.empty() && edits.back().kind == Edit::Kind::end;
    };

    // Another client grabs the keyboard while Ratio is dragged: the drag ends there.
    probe->press(260, 600);
    host->pumpFor(30ms);
    probe->move(260, 550);
    host->pumpFor(30ms);
    ASSERT_TRUE(probe->grabKeyboard());
    ASSERT_TRUE(pumpUntil(*host, ended));
    const double atGrab = plugin->controller()->getParamNormalized(kRatio);
    probe->move(260, 480);
    probe->release();
    probe->ungrabKeyboard();
    host->pumpFor(60ms);
    EXPECT_TRUE(oneGesture(handler.edits(), kRatio, atGrab)) << "nothing after the grab went";

    // The host removes the view while a drag runs: endEdit comes before the window goes.
    handler.clear();
    probe->press(260, 600);
    host->pumpFor(30ms);
    probe->move(260, 570);
    host->pumpFor(30ms);
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(ended());
    EXPECT_EQ(handler.edits().front().kind, Edit::Kind::begin);
    probe->release();
}

TEST_F(X11Editor, HeldKeyAutoRepeatsAreToldFromPresses)
{
    attach();
    ASSERT_NE(editorWindow(), 0u);
    ComponentHandler& handler = plugin->handler();
    probe->press(500, 250); // the graph: takes the focus, changes nothing
    probe->release();
    host->pumpFor(60ms);
    for (int tab = 0; tab < 7; ++tab) // save, previous, next, browse, advanced, help, power
        probe->tap(XKB_KEY_Tab);
    host->pumpFor(60ms);

    // Enter held well past the server's repeat delay: the power cell acts once.
    handler.clear();
    probe->key(XKB_KEY_Return, true);
    host->pumpFor(1200ms);
    probe->key(XKB_KEY_Return, false);
    host->pumpFor(60ms);
    EXPECT_TRUE(oneGesture(handler.edits(), kBypass, 1.0));

    // The release was seen: the next press acts again.
    handler.clear();
    probe->tap(XKB_KEY_Return);
    ASSERT_TRUE(pumpUntil(*host, [&] { return handler.edits().size() >= 3; }));
    EXPECT_TRUE(oneGesture(handler.edits(), kBypass, 0.0));
    EXPECT_EQ(view->removed(), kResultOk);
}

TEST_F(X11Editor, KeyboardMapChangedWhileOpenIsFollowed)
{
    attach();
    ASSERT_NE(editorWindow(), 0u);
    ComponentHandler& handler = plugin->handler();
    const auto attack = [&] { return plugin->controller()->getParamNormalized(kAttack); };
    const double before = attack();
    probe->wheel(434, 600, true);
    ASSERT_TRUE(pumpUntil(*host, [&] { return attack() != before; }));
    probe->press(500, 250); // the graph: takes the focus
    probe->release();

    // The key that typed q now types z: Ctrl with it undoes.
    const xcb_keycode_t key = probe->keycode(XKB_KEY_q);
    probe->remap(key, XKB_KEY_z, XKB_KEY_Z);
    host->pumpFor(100ms);
    handler.clear();
    probe->key(XKB_KEY_Control_L, true);
    probe->keyCode(key, true);
    probe->keyCode(key, false);
    probe->key(XKB_KEY_Control_L, false);
    const bool undone = pumpUntil(*host, [&] { return attack() == before; });
    probe->remap(key, XKB_KEY_q, XKB_KEY_Q);
    EXPECT_TRUE(undone);
    EXPECT_TRUE(oneGesture(handler.edits(), kAttack, before));
    EXPECT_EQ(view->removed(), kResultOk);
}

TEST_F(X11Editor, SpaceReachesTheHostWindowAsOnePressAndOneRelease)
{
    attach();
    ASSERT_NE(editorWindow(), 0u);
    probe->watchKeys(host->window());
    probe->press(500, 250); // the graph: takes the focus, changes nothing
    probe->release();
    host->pumpFor(60ms);

    probe->key(XKB_KEY_space, true);
    host->pumpFor(60ms);
    probe->key(XKB_KEY_space, false);
    host->pumpFor(60ms);
    const std::vector<std::uint8_t> pair{XCB_KEY_PRESS, XCB_KEY_RELEASE};
    EXPECT_EQ(probe->sentKeys(), pair);

    // Held while the focus goes elsewhere: the host gets a release at once.
    probe->key(XKB_KEY_space, true);
    host->pumpFor(60ms);
    probe->focus(host->window());
    host->pumpFor(60ms);
    EXPECT_EQ(probe->sentKeys(), pair);
    probe->key(XKB_KEY_space, false);

    // Held while the editor closes: the same.
    probe->press(500, 250);
    probe->release();
    host->pumpFor(60ms);
    probe->key(XKB_KEY_space, true);
    host->pumpFor(60ms);
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(probe->sentKeys(), pair);
    probe->key(XKB_KEY_space, false);
    EXPECT_TRUE(plugin->handler().edits().empty()) << "Space changed nothing";
}

// Hiding needs to see the telemetry poll: this editor is built in the test with a fake one.
class X11EditorInterest : public EditorCoreTest
{
protected:
    static void SetUpTestSuite() { server = std::make_unique<XvfbServer>(); }
    static void TearDownTestSuite() { server.reset(); }
    static inline std::unique_ptr<XvfbServer> server;

    // An editor of the test's controller, attached to `host` and given a moment to settle.
    vst3::Editor* attachedEditor(EditorHost& host)
    {
        auto* editor = new vst3::Editor(controller, controller->slots, &FakeTelemetry::poll, nullptr);
        host.setView(editor);
        EXPECT_EQ(editor->setFrame(&host), kResultTrue);
        EXPECT_EQ(
            editor->attached(reinterpret_cast<void*>(std::uintptr_t{host.window()}), kPlatformTypeX11EmbedWindowID),
            kResultTrue);
        host.pumpFor(100ms);
        return editor;
    }
};

TEST_F(X11EditorInterest, HidingWithdrawsInterestOnceAndShowingRestoresIt)
{
    Probe probe;
    IPtr<EditorHost> host = EditorHost::open(1120, 680, "interest host");
    auto* editor = new vst3::Editor(controller, controller->slots, &FakeTelemetry::poll, nullptr);
    host->setView(editor);
    ASSERT_EQ(editor->setFrame(host), kResultTrue);
    ASSERT_EQ(editor->attached(parentOf(host), kPlatformTypeX11EmbedWindowID), kResultTrue);
    host->pumpFor(150ms);
    ASSERT_FALSE(FakeTelemetry::calls.empty());
    EXPECT_TRUE(FakeTelemetry::calls.back());

    FakeTelemetry::calls.clear();
    probe.setMapped(host->window(), false);
    ASSERT_TRUE(pumpUntil(*host, [] { return !FakeTelemetry::calls.empty() && !FakeTelemetry::calls.back(); }));
    host->pumpFor(150ms);
    EXPECT_EQ(std::count(FakeTelemetry::calls.begin(), FakeTelemetry::calls.end(), false), 1) << "one withdrawal";
    EXPECT_FALSE(FakeTelemetry::calls.back());
    EXPECT_FALSE(editor->core().interested);

    FakeTelemetry::calls.clear();
    probe.setMapped(host->window(), true);
    ASSERT_TRUE(pumpUntil(*host, [] { return !FakeTelemetry::calls.empty(); }));
    EXPECT_TRUE(FakeTelemetry::calls.back()) << "interest restored";

    ASSERT_NE(editor->window(), nullptr);
    EXPECT_EQ(editor->window()->errorCount(), 0u) << "no X errors";
    EXPECT_EQ(editor->removed(), kResultOk);
    FakeTelemetry::calls.clear();
    editor->setFrame(nullptr);
    host->setView(nullptr);
    editor->release();
    EXPECT_TRUE(FakeTelemetry::calls.empty()) << "interest was already withdrawn at removal";
}

TEST_F(X11EditorInterest, PointerHoversControlsAndLeaves)
{
    Probe probe;
    IPtr<EditorHost> host = EditorHost::open(1120, 680, "hover host");
    auto* editor = new vst3::Editor(controller, controller->slots, &FakeTelemetry::poll, nullptr);
    host->setView(editor);
    ASSERT_EQ(editor->setFrame(host), kResultTrue);
    ASSERT_EQ(editor->attached(parentOf(host), kPlatformTypeX11EmbedWindowID), kResultTrue);
    host->pumpFor(100ms);

    const struct {
        int x, y;
        int hovered;
    } path[] = {
        {800, 30, 4},            // browser cell
        {600, 30, -1},           // the name cell is never hovered
        {260, 600, 20 + kRatio}, // Ratio's dial
        {1200, 600, -1},         // outside our window: left
    };
    for (const auto& step : path) {
        probe.move(step.x, step.y);
        EXPECT_TRUE(pumpUntil(*host, [&] { return editor->core().hovered == step.hovered; }))
            << step.x << ", " << step.y;
    }
    probe.move(260, 600);
    EXPECT_TRUE(pumpUntil(*host, [&] { return editor->core().tipShown; }));
    EXPECT_EQ(editor->core().statusText(), vst3::editor::tips[kRatio]);

    editor->removed();
    editor->setFrame(nullptr);
    host->setView(nullptr);
    editor->release();
}

TEST_F(X11EditorInterest, HostMenuRowRunsTheHostsOwnMenuOrSaysItHasNone)
{
    Probe probe;
    FakeHostHandler handler;
    controller->setComponentHandler(&handler);
    IPtr<EditorHost> host = EditorHost::open(1120, 680, "menu host");
    vst3::Editor* editor = attachedEditor(*host);
    using Log = std::vector<std::string>;

    // Right click on Makeup near the corner: five rows, clamped to (880, 523); row 4 is the host's.
    const auto openAndPickRow4 = [&] {
        probe.rightClick(1000, 600);
        EXPECT_TRUE(pumpUntil(*host, [&] { return editor->core().menuFor == kMakeup; }));
        probe.press(980, 523 + 4 * 31 + 15);
        probe.release();
        EXPECT_TRUE(pumpUntil(*host, [&] { return editor->core().menuFor < 0; }));
    };
    openAndPickRow4();
    EXPECT_EQ(editor->core().menuX, 880.0f);
    EXPECT_EQ(editor->core().menuY, 523.0f);
    EXPECT_EQ(handler.log, (Log{"createContextMenu(6)", "popup(880, 523)", "menu released"}));
    EXPECT_TRUE(editor->core().status.empty());

    handler.log.clear();
    handler.menuItems = 0;
    openAndPickRow4();
    EXPECT_EQ(handler.log, (Log{"createContextMenu(6)", "menu released"}));
    EXPECT_EQ(editor->core().status, vst3::texts::hostMenuEmpty);

    handler.log.clear();
    handler.menuItems = -1;
    openAndPickRow4();
    EXPECT_EQ(handler.log, (Log{"createContextMenu(6)"}));
    EXPECT_EQ(editor->core().status, vst3::texts::hostMenuEmpty);

    handler.offersMenu = false;
    probe.rightClick(1000, 600);
    EXPECT_TRUE(pumpUntil(*host, [&] { return editor->core().menuFor == kMakeup; }));
    EXPECT_FALSE(editor->core().hostMenu);
    EXPECT_EQ(editor->core().menuY, 554.0f);

    editor->removed();
    editor->setFrame(nullptr);
    host->setView(nullptr);
    editor->release();
    controller->setComponentHandler(nullptr);
    EXPECT_EQ(handler.references, 1u);
}

TEST_F(X11EditorInterest, DesktopAnimationSettingIsFollowed)
{
    Probe probe;
    probe.announceAnimations(false);
    IPtr<EditorHost> host = EditorHost::open(1120, 680, "settings host");
    auto* editor = new vst3::Editor(controller, controller->slots, &FakeTelemetry::poll, nullptr);
    host->setView(editor);
    ASSERT_EQ(editor->setFrame(host), kResultTrue);
    ASSERT_EQ(editor->attached(parentOf(host), kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_TRUE(pumpUntil(*host, [&] { return !editor->core().animationsOn; })) << "the manager says off";

    probe.announceAnimations(true);
    EXPECT_TRUE(pumpUntil(*host, [&] { return editor->core().animationsOn; }))
        << "a changed setting is seen without reopening";

    probe.announceAnimations(false);
    EXPECT_TRUE(pumpUntil(*host, [&] { return !editor->core().animationsOn; }));

    editor->removed();
    editor->setFrame(nullptr);
    host->setView(nullptr);
    editor->release();
}

} // namespace
} // namespace olventra::testing
