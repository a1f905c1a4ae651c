#pragma once

// The editor in a real X server for tests: a private Xvfb, a probe client that sees windows and
// plays real input through XTEST, and a fixture that embeds the bundle's editor in a test host.
#include "xvfb_server.h"

#include "platform/xsettings_bytes.h"

#include "hosting/editor_host.h"
#include "hosting/plugin_instance.h"
#include "hosting/plugin_module.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace olventra::testing {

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

    // Asks the window manager to iconify a top-level window, as a desktop's minimise button does.
    void iconify(xcb_window_t window)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("WM_CHANGE_STATE");
        message.data.data32[0] = 3; // IconicState
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_send_event(connection_, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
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

    // The key events of sentKeys, as (type, keycode).
    std::vector<std::pair<std::uint8_t, xcb_keycode_t>> sentKeyEvents()
    {
        std::vector<std::pair<std::uint8_t, xcb_keycode_t>> keys;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const bool sent = (event->response_type & 0x80) != 0;
            const std::uint8_t type = event->response_type & 0x7f;
            if (sent && (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE))
                keys.emplace_back(type, reinterpret_cast<xcb_key_press_event_t*>(event)->detail);
            std::free(event);
        }
        return keys;
    }

    // The window that has the keyboard focus.
    xcb_window_t focused()
    {
        xcb_window_t window = XCB_NONE;
        if (auto* reply = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)) {
            window = reply->focus;
            std::free(reply);
        }
        return window;
    }

    // Where the window's top-left pixel is on the screen (a window manager places frames).
    std::pair<int, int> rootOrigin(xcb_window_t window)
    {
        std::pair<int, int> origin{0, 0};
        if (auto* reply = xcb_translate_coordinates_reply(
                connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr)) {
            origin = {reply->dst_x, reply->dst_y};
            std::free(reply);
        }
        return origin;
    }

    // A window manager runs: the root names its check window, which names itself (a manager
    // that went leaves the root's property behind).
    bool windowManagerRuns()
    {
        const auto check = property32(root_, "_NET_SUPPORTING_WM_CHECK");
        return check.size() == 1 && property32(check[0], "_NET_SUPPORTING_WM_CHECK") == check;
    }

    // Returns once a running window manager has handled every input event played so far (it
    // handles its events in order and answers _NET_REQUEST_FRAME_EXTENTS by setting a property);
    // at once without one. False when the manager did not answer within two seconds.
    bool syncWithWindowManager()
    {
        if (!windowManagerRuns())
            return true;
        if (asker_ == 0) {
            asker_ = xcb_generate_id(connection_);
            const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
            xcb_create_window(connection_, XCB_COPY_FROM_PARENT, asker_, root_, 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        }
        const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
        xcb_delete_property(connection_, asker_, extents);
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = asker_;
        request.type = atom("_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&request));
        xcb_aux_sync();
        const auto end = std::chrono::steady_clock::now() + 2s;
        while (property32(asker_, "_NET_FRAME_EXTENTS").empty()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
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
    xcb_window_t asker_ = 0; // asks the window manager for frame extents
};

// The window's pixel once the editor has painted it: pumps the host's run loop for up to two
// seconds (a loaded machine may take several ticks), then answers what is there.
inline std::uint32_t paintedPixel(Probe& probe, EditorHost& host, xcb_window_t window, int x, int y,
                                  std::uint32_t expected)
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
inline bool pumpUntil(EditorHost& host, Done done)
{
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (!done() && std::chrono::steady_clock::now() < end)
        host.pump(10ms);
    return done();
}

inline void* parentOf(const IPtr<EditorHost>& host)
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

using Edit = hosting::ComponentHandler::Edit;

// VST 3's virtual key code of Space and its modifier flag of Ctrl (the command key off macOS).
constexpr int16 hostKeySpace = 7;
constexpr int16 hostCommand = 1 << 2;

// The host's record as gestures: each must be begin, at least one perform, end, of one parameter.
inline ::testing::AssertionResult oneGesture(const std::vector<Edit>& edits, Vst::ParamID id, double last)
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

} // namespace olventra::testing
