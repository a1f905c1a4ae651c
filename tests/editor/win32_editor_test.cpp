// The editor's Windows view as a host gets it: the built bundle loaded through its entry points,
// its view embedded with "HWND" in a top-level window of the test, under Wine with a display of
// its own. Input arrives as the window messages a host's message loop dispatches.
#include "support/temporary_data_home.h"

#include "hosting/plugin_instance.h"
#include "hosting/plugin_module.h"
#include "params/settings.h"
#include "platform/win32/editor_view/editor_window_class.h"
#include "presets/bank_store.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace olventra::testing {
namespace {

using namespace Steinberg;
using namespace std::chrono_literals;
using Edit = hosting::ComponentHandler::Edit;
using vst3::EditorWindowClass;

// Where the header's Save cell and the Ratio dial are in a window at the design size.
constexpr int saveCellX = 312;
constexpr int browseCellX = 798;
constexpr int headerY = 30;
constexpr int ratioX = 260;
constexpr int ratioY = 600;

// Key messages that reached the host's window.
struct KeyMessage {
    UINT message;
    WPARAM key;
    LPARAM flags;
    bool operator==(const KeyMessage&) const = default;
};
std::vector<KeyMessage> hostKeys;

LRESULT CALLBACK hostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        hostKeys.push_back({message, wParam, lParam});
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

// The host's message loop: translated and dispatched, as every host does. A frame that takes
// longer than a tick under Wine keeps a timer message always due, so the time is watched
// between messages too.
template <class Done>
bool pumpUntil(Done done, std::chrono::milliseconds limit = 5s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        MSG message{};
        while (std::chrono::steady_clock::now() <= end && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
            if (done())
                return true;
        }
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
}

void pumpFor(std::chrono::milliseconds duration)
{
    pumpUntil([] { return false; }, duration);
}

LPARAM pointAt(int x, int y)
{
    return MAKELPARAM(x, y);
}

// The host's record as gestures: begin, at least one perform, end, of one parameter.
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

// The host's frame: asks the view to correct a size request, resizes, then tells the view, as
// hosts do; records each request and its result.
class TestFrame final : public IPlugFrame
{
public:
    struct Resize {
        ViewRect asked;
        tresult result;
    };
    std::vector<Resize> resizes;

    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;
        ViewRect wanted = *newSize;
        tresult result = view->checkSizeConstraint(&wanted);
        if (result == kResultTrue)
            result = view->onSize(&wanted);
        resizes.push_back({*newSize, result});
        return result;
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPlugFrame::iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // Lives on the test's stack, longer than the view.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

class Win32Editor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bank is read when the editor is made, so the data folder comes first.
        home = std::make_unique<TemporaryDataHome>();
        module = hosting::PluginModule::load(OLVENTRA_BUNDLE_PATH);
        plugin = std::make_unique<hosting::PluginInstance>(*module);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = hostProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"OlventraTestHost";
        ::RegisterClassExW(&windowClass);
        host = ::CreateWindowExW(0, L"OlventraTestHost", L"Test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1300,
                                 900, nullptr, nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(host, nullptr);
        // The host is the active window, as a user's host is; its focus settles first.
        ::SetForegroundWindow(host);
        pumpFor(200ms);
        hostKeys.clear();
    }

    void TearDown() override
    {
        for (auto& open : views)
            open->removed();
        views.clear();
        plugin.reset();
        others.clear();
        if (host != nullptr)
            ::DestroyWindow(host);
        pumpFor(20ms);
        module.reset();
        home.reset();
    }

    // A view of `instance` (the fixture's plug-in when null), attached to the host's window.
    IPlugView* attach(hosting::PluginInstance* instance = nullptr)
    {
        hosting::PluginInstance& from = instance != nullptr ? *instance : *plugin;
        IPtr<IPlugView> view = owned(from.controller()->createView(Vst::ViewType::kEditor));
        if (view == nullptr || view->attached(host, kPlatformTypeHWND) != kResultTrue)
            return nullptr;
        views.push_back(view);
        pumpFor(50ms);
        return view;
    }

    void detach(IPlugView* view)
    {
        view->removed();
        std::erase_if(views, [view](const IPtr<IPlugView>& open) { return open.get() == view; });
    }

    // The editors' windows in the host's window.
    std::vector<HWND> editorWindows() const
    {
        std::vector<HWND> found;
        for (HWND child = nullptr; (child = ::FindWindowExW(host, child, EditorWindowClass::name, nullptr)) != nullptr;)
            found.push_back(child);
        return found;
    }
    HWND editorWindow() const
    {
        const std::vector<HWND> found = editorWindows();
        return found.size() == 1 ? found.front() : nullptr;
    }

    static bool classRegistered(HINSTANCE module)
    {
        WNDCLASSEXW info{};
        info.cbSize = sizeof(info);
        return ::GetClassInfoExW(module, EditorWindowClass::name, &info) != FALSE;
    }

    // The editor's current frame, as the window paints it for WM_PRINTCLIENT.
    static std::vector<std::uint32_t> frame(HWND window)
    {
        RECT client{};
        ::GetClientRect(window, &client);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = client.right;
        info.bmiHeader.biHeight = -client.bottom;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC dc = ::CreateCompatibleDC(nullptr);
        HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        std::vector<std::uint32_t> pixels;
        if (bitmap != nullptr) {
            HGDIOBJ previous = ::SelectObject(dc, bitmap);
            ::SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
            ::GdiFlush();
            const auto* first = static_cast<const std::uint32_t*>(bits);
            pixels.assign(first, first + static_cast<std::size_t>(client.right) * client.bottom);
            ::SelectObject(dc, previous);
            ::DeleteObject(bitmap);
        }
        ::DeleteDC(dc);
        return pixels;
    }

    double value(Vst::ParamID id) const { return plugin->controller()->getParamNormalized(id); }

    // A key press or release posted to the editor's window as the system makes it: one repeat,
    // the scan code, and the previous-state and transition bits of a release.
    static LPARAM keyFlags(UINT scanCode, bool press, bool repeat = false)
    {
        const std::uint32_t flags = 1u | (scanCode << 16) | (repeat ? 0x40000000u : 0u) | (press ? 0u : 0xc0000000u);
        return static_cast<LPARAM>(flags);
    }
    void key(HWND window, WPARAM virtualKey, UINT scanCode, bool press, bool repeat = false)
    {
        ::PostMessageW(window, press ? WM_KEYDOWN : WM_KEYUP, virtualKey, keyFlags(scanCode, press, repeat));
        pumpFor(40ms);
    }
    // Ctrl pressed or released on the (virtual) keyboard, so that the key state the view asks
    // (GetKeyState) has it when the next messages are handled.
    void withControl(bool down)
    {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = VK_CONTROL;
        input.ki.wScan = 0x1d;
        input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        ASSERT_EQ(::SendInput(1, &input, sizeof(input)), 1u);
        ASSERT_TRUE(pumpUntil([&] { return (::GetKeyState(VK_CONTROL) < 0) == down; }));
    }
    void click(HWND window, int x, int y)
    {
        ::PostMessageW(window, WM_MOUSEMOVE, 0, pointAt(x, y));
        ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, pointAt(x, y));
        ::PostMessageW(window, WM_LBUTTONUP, 0, pointAt(x, y));
        pumpFor(60ms);
    }

    std::unique_ptr<TemporaryDataHome> home;
    std::unique_ptr<hosting::PluginModule> module;
    std::unique_ptr<hosting::PluginInstance> plugin;
    std::vector<std::unique_ptr<hosting::PluginInstance>> others;
    std::vector<IPtr<IPlugView>> views;
    HWND host = nullptr;
};

TEST_F(Win32Editor, OpensAsAChildWindowThatTicksAndClosesWithoutATrace)
{
    IPtr<IPlugView> view = owned(plugin->controller()->createView(Vst::ViewType::kEditor));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultFalse);
    // Refused: another window system, or a parent that is no window; nothing is made.
    EXPECT_EQ(view->attached(host, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(0x1234), kPlatformTypeHWND), kResultFalse);
    EXPECT_TRUE(editorWindows().empty());

    ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultTrue);
    EXPECT_EQ(view->attached(host, kPlatformTypeHWND), kResultFalse) << "a second attach";
    const HWND window = editorWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_EQ(::GetParent(window), host);
    RECT client{};
    ::GetClientRect(window, &client);
    EXPECT_EQ(client.right, 1120);
    EXPECT_EQ(client.bottom, 680);
    const auto instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(window, GWLP_HINSTANCE));
    EXPECT_TRUE(classRegistered(instance));

    // The first frame came with attaching. A value the host changes behind the editor's back
    // shows at a tick, not before.
    pumpFor(100ms);
    const std::vector<std::uint32_t> before = frame(window);
    ASSERT_FALSE(before.empty());
    plugin->controller()->setParamNormalized(kRatio, 0.5);
    EXPECT_EQ(frame(window), before);
    EXPECT_TRUE(pumpUntil([&] { return frame(window) != before; }, 2s)) << "no tick repainted";

    // The host's size calls follow the size rule.
    ViewRect fits{0, 0, 1000, 607};
    ViewRect tooTall{0, 0, 1000, 608};
    EXPECT_EQ(view->onSize(&tooTall), kResultFalse);
    EXPECT_EQ(view->onSize(&fits), kResultTrue);
    ::GetClientRect(window, &client);
    EXPECT_EQ(client.right, 1000);
    EXPECT_EQ(client.bottom, 607);

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(editorWindows().empty());
    EXPECT_FALSE(classRegistered(instance)) << "the last editor leaves the class registered";
    // No timer of the closed editor fires into anything.
    pumpFor(120ms);

    // Attachable again.
    ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultTrue);
    EXPECT_NE(editorWindow(), nullptr);
    EXPECT_EQ(view->removed(), kResultOk);
}

// A minimized host window hides the editor: its ticks do nothing (no repaint for a changed
// value); restored, the first tick repaints.
TEST_F(Win32Editor, MinimizedHostStopsTheTicksWorkUntilRestored)
{
    ASSERT_NE(attach(), nullptr);
    const HWND window = editorWindow();
    pumpFor(100ms);
    ::ShowWindow(host, SW_MINIMIZE);
    ASSERT_TRUE(pumpUntil([&] { return ::IsIconic(host) != FALSE; }));
    pumpFor(100ms);
    const std::vector<std::uint32_t> before = frame(window);
    plugin->controller()->setParamNormalized(kRatio, 0.5);
    pumpFor(300ms);
    EXPECT_EQ(frame(window), before) << "a hidden editor repainted";
    ::ShowWindow(host, SW_RESTORE);
    EXPECT_TRUE(pumpUntil([&] { return frame(window) != before; }, 2s)) << "no repaint after restoring";
}

// Hosts may destroy their window, and ours with it, before removing the view, and embed the view
// again in a new one.
TEST_F(Win32Editor, HostDestroyingItsWindowFirstThenEmbeddingAgainWorks)
{
    IPlugView* view = attach();
    ASSERT_NE(view, nullptr);
    const auto instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(editorWindow(), GWLP_HINSTANCE));
    plugin->handler().clear();
    ::PostMessageW(editorWindow(), WM_LBUTTONDOWN, MK_LBUTTON, pointAt(ratioX, ratioY));
    pumpFor(60ms);
    ::DestroyWindow(std::exchange(host, nullptr));
    pumpFor(100ms);
    // The host embeds the view in a new window, then removes it: the class goes with it.
    host = ::CreateWindowExW(0, L"OlventraTestHost", L"Test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1300, 900,
                             nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultTrue) << "the dead window still counts as open";
    EXPECT_NE(editorWindow(), nullptr);
    pumpFor(60ms);
    detach(view);
    EXPECT_FALSE(classRegistered(instance)) << "the dead window's class user was never released";
    const std::vector<Edit> edits = plugin->handler().edits();
    ASSERT_FALSE(edits.empty());
    EXPECT_EQ(edits.back().kind, Edit::Kind::end) << "the drag stays open";
}

// The corner grip asks the host for each new width once; a double-click on it asks for the
// full size again.
TEST_F(Win32Editor, GripDragAndDoubleClickAskTheHost)
{
    TestFrame frame;
    IPtr<IPlugView> view = owned(plugin->controller()->createView(Vst::ViewType::kEditor));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->setFrame(&frame), kResultTrue);
    ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultTrue);
    views.push_back(view);
    const HWND window = editorWindow();
    pumpFor(50ms);
    ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, pointAt(1108, 668));
    pumpFor(50ms);
    // The window shrinks under the pointer: positions stay in the coordinates of the start.
    POINT origin{0, 0};
    ::ClientToScreen(window, &origin);
    for (int step = 1; step <= 6; ++step) { // ends 360 left, 12 down
        POINT at{origin.x + 1108 - 60 * step, origin.y + 668 + 2 * step};
        ::ScreenToClient(window, &at);
        ::PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, pointAt(at.x, at.y));
        pumpFor(30ms);
    }
    ::PostMessageW(window, WM_LBUTTONUP, 0, pointAt(748, 680));
    pumpUntil([&] { return frame.resizes.size() >= 5; });
    pumpFor(100ms);
    ASSERT_EQ(frame.resizes.size(), 5u) << "one request per new width: 1060, 1000, 940, 880, 840";
    EXPECT_EQ(frame.resizes.back().asked.getWidth(), 840);
    EXPECT_EQ(frame.resizes.back().asked.getHeight(), 510);
    EXPECT_EQ(frame.resizes.back().result, kResultTrue);
    RECT client{};
    ::GetClientRect(window, &client);
    EXPECT_EQ(client.right, 840);
    EXPECT_EQ(client.bottom, 510);

    // Double-click on the grip, now at the bottom right of 840 × 510: back to full size.
    pumpFor(600ms); // no double-click with the drag's release
    ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, pointAt(832, 502));
    ::PostMessageW(window, WM_LBUTTONUP, 0, pointAt(832, 502));
    ::PostMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, pointAt(832, 502));
    ::PostMessageW(window, WM_LBUTTONUP, 0, pointAt(832, 502));
    pumpUntil([&] { return frame.resizes.size() >= 6; });
    ASSERT_EQ(frame.resizes.size(), 6u);
    EXPECT_EQ(frame.resizes.back().asked.getWidth(), 1120);
    ::GetClientRect(window, &client);
    EXPECT_EQ(client.right, 1120);
}

TEST_F(Win32Editor, TwoEditorsRegisterTheClassOnceAndTheLastUnregistersIt)
{
    others.push_back(std::make_unique<hosting::PluginInstance>(*module));
    IPlugView* first = attach();
    IPlugView* second = attach(others.back().get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::vector<HWND> windows = editorWindows();
    ASSERT_EQ(windows.size(), 2u);
    const auto instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(windows[0], GWLP_HINSTANCE));
    detach(first);
    EXPECT_EQ(editorWindows().size(), 1u);
    EXPECT_TRUE(classRegistered(instance));
    pumpFor(80ms);
    detach(second);
    EXPECT_TRUE(editorWindows().empty());
    EXPECT_FALSE(classRegistered(instance));
}

TEST_F(Win32Editor, ClickAndDragReachTheHostAsOneGesture)
{
    ASSERT_NE(attach(), nullptr);
    const HWND window = editorWindow();
    ASSERT_EQ(value(kRatio), 0.0);

    // Drag Ratio 145 pixels up: from 1:1 to the top of its travel.
    plugin->handler().clear();
    ::PostMessageW(window, WM_MOUSEMOVE, 0, pointAt(ratioX, ratioY));
    ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, pointAt(ratioX, ratioY));
    // Frames take longer than a tick under Wine: the press may wait behind one.
    EXPECT_TRUE(pumpUntil([&] { return ::GetCapture() == window; })) << "the press took no capture";
    EXPECT_EQ(::GetFocus(), window) << "the click takes the keyboard focus";
    for (int step = 1; step <= 5; ++step) {
        ::PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, pointAt(ratioX, ratioY - 29 * step));
        pumpFor(20ms);
    }
    ::PostMessageW(window, WM_LBUTTONUP, 0, pointAt(ratioX, ratioY - 145));
    ASSERT_TRUE(pumpUntil([&] {
        const auto edits = plugin->handler().edits();
        return !edits.empty() && edits.back().kind == Edit::Kind::end;
    }));
    EXPECT_TRUE(oneGesture(plugin->handler().edits(), kRatio, 1.0));
    EXPECT_EQ(value(kRatio), 1.0);
    EXPECT_EQ(::GetCapture(), nullptr);

    // Ctrl+Z undoes it, as one gesture back.
    plugin->handler().clear();
    withControl(true);
    key(window, 'Z', 0x2c, true);
    key(window, 'Z', 0x2c, false);
    withControl(false);
    ASSERT_TRUE(pumpUntil([&] { return value(kRatio) == 0.0; }));
    EXPECT_TRUE(oneGesture(plugin->handler().edits(), kRatio, 0.0));
    for (const KeyMessage& passed : hostKeys)
        EXPECT_NE(passed.key, WPARAM{'Z'}) << "a key the editor used went on to the host";

    // A capture taken away mid-drag ends the gesture there.
    plugin->handler().clear();
    ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, pointAt(ratioX, ratioY));
    ::PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, pointAt(ratioX, ratioY - 29));
    pumpFor(40ms);
    ::SetCapture(host);
    pumpFor(40ms);
    const std::vector<Edit> edits = plugin->handler().edits();
    ASSERT_FALSE(edits.empty());
    EXPECT_EQ(edits.back().kind, Edit::Kind::end);
    ::ReleaseCapture();
}

// Keys the editor does not use, Space first, go on to the host's window as they came: one press
// (repeats swallowed) and one release.
TEST_F(Win32Editor, KeysTheEditorDoesNotUseArePostedToTheHostWindow)
{
    ASSERT_NE(attach(), nullptr);
    const HWND window = editorWindow();
    ::SetFocus(window);
    pumpFor(20ms);
    ASSERT_EQ(::GetFocus(), window);

    struct Case {
        const char* name;
        WPARAM virtualKey;
        UINT scanCode;
        bool forwarded;
    };
    const Case cases[] = {
        {"Space", VK_SPACE, 0x39, true},
        {"F5", VK_F5, 0x3f, true},
        {"Delete", VK_DELETE, 0x53, true},
        {"Tab moves the focus", VK_TAB, 0x0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hostKeys.clear();
        key(window, c.virtualKey, c.scanCode, true);
        key(window, c.virtualKey, c.scanCode, true, true); // auto-repeat
        key(window, c.virtualKey, c.scanCode, false);
        if (c.forwarded) {
            const std::vector<KeyMessage> expected{
                {WM_KEYDOWN, c.virtualKey, keyFlags(c.scanCode, true)},
                {WM_KEYUP, c.virtualKey, keyFlags(c.scanCode, false)},
            };
            EXPECT_EQ(hostKeys, expected);
        } else {
            EXPECT_TRUE(hostKeys.empty());
        }
    }

    // Space held while the focus goes to another window: the host gets its release.
    hostKeys.clear();
    key(window, VK_SPACE, 0x39, true);
    ::SetFocus(host);
    pumpFor(40ms);
    const std::vector<KeyMessage> expected{
        {WM_KEYDOWN, VK_SPACE, keyFlags(0x39, true)},
        {WM_KEYUP, VK_SPACE, keyFlags(0x39, false)},
    };
    EXPECT_EQ(hostKeys, expected);
}

// Ctrl+V in the save dialog reads CF_UNICODETEXT; the name reaches the bank file.
TEST_F(Win32Editor, CtrlVPastesTheClipboardIntoTheSaveDialog)
{
    ASSERT_NE(attach(), nullptr);
    const HWND window = editorWindow();
    const std::wstring text = L"Pasted Vox";
    ASSERT_TRUE(::OpenClipboard(host));
    ::EmptyClipboard();
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::memcpy(::GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    ::GlobalUnlock(block);
    ASSERT_NE(::SetClipboardData(CF_UNICODETEXT, block), nullptr);
    ::CloseClipboard();

    click(window, saveCellX, headerY);
    withControl(true);
    key(window, 'V', 0x2f, true);
    key(window, 'V', 0x2f, false);
    withControl(false);
    pumpFor(60ms);
    key(window, VK_RETURN, 0x1c, true);
    key(window, VK_RETURN, 0x1c, false);
    const auto bankNow = [] {
        presets::BankStore store;
        store.loadBank();
        return store;
    };
    ASSERT_TRUE(pumpUntil([&] { return bankNow().userPresetCount() == 1; })) << "nothing saved";
    EXPECT_EQ(bankNow().userNames()[0], u"Pasted Vox");
}

// The top-level window of another thread of this process titled `title`, or null.
HWND dialogTitled(const wchar_t* title)
{
    HWND found = ::FindWindowW(nullptr, title);
    DWORD process = 0;
    if (found != nullptr && ::GetWindowThreadProcessId(found, &process) != ::GetCurrentThreadId() &&
        process == ::GetCurrentProcessId())
        return found;
    return nullptr;
}

// Import's open dialog runs beside the host's UI thread, which stays free; one still open when
// the editor closes and the host unloads the plug-in keeps the module until it is closed, and
// then answers nobody.
TEST_F(Win32Editor, ImportDialogLeavesTheHostFreeAndOutlivesTheEditorAndModule)
{
    IPlugView* view = attach();
    ASSERT_NE(view, nullptr);
    const HWND window = editorWindow();
    const auto importDialog = [] { return dialogTitled(L"Import OLVENTRA preset"); };
    const auto ctrlI = [&] {
        withControl(true);
        key(window, 'I', 0x17, true);
        key(window, 'I', 0x17, false);
        withControl(false);
    };

    click(window, browseCellX, headerY);
    ctrlI();
    HWND dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (dialog = importDialog()) != nullptr; }, 20s)) << "no open dialog";
    // The editor goes on ticking meanwhile: a value the host changes shows.
    const std::vector<std::uint32_t> before = frame(window);
    plugin->controller()->setParamNormalized(kRatio, 0.5);
    EXPECT_TRUE(pumpUntil([&] { return frame(window) != before; }, 2s)) << "the UI thread waited for the dialog";
    // Cancelled: nothing happens, and Ctrl+I opens it again.
    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    ASSERT_TRUE(pumpUntil([&] { return importDialog() == nullptr; }));
    EXPECT_TRUE(pumpUntil([&] { return ::GetFocus() == window; })) << "the keyboard focus stayed away";
    pumpFor(100ms);
    ctrlI();
    ASSERT_TRUE(pumpUntil([&] { return (dialog = importDialog()) != nullptr; }, 20s)) << "no second dialog";

    // The host closes the editor, releases the plug-in and unloads the module.
    detach(view);
    plugin.reset();
    module.reset();
    pumpFor(100ms);
    EXPECT_NE(::GetModuleHandleW(L"OLVENTRA.vst3"), nullptr) << "unloaded under the open dialog";
    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_TRUE(pumpUntil([&] { return ::GetModuleHandleW(L"OLVENTRA.vst3") == nullptr; }, 10s))
        << "the dialog's thread kept the module";
}

} // namespace
} // namespace olventra::testing
