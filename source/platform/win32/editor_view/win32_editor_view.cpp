#include "platform/win32/editor_view/win32_editor_view.h"

#include "editor/bundle_resources.h"
#include "editor/host_parameter_menu.h"
#include "editor/input/key_table.h"
#include "editor/layout/size_rules.h"
#include "platform/win32/clipboard_reader.h"
#include "platform/win32/editor_view/editor_window_class.h"
#include "platform/win32/editor_view/transport_window.h"
#include "platform/win32/editor_view/win32_key_input.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

#include <windowsx.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace olventra::vst3 {

using namespace Steinberg;

namespace {

constexpr UINT_PTR tickTimer = 1;
constexpr UINT_PTR paintTimer = 2;
constexpr UINT tickMs = 33;
// Frames that input asks for go out at most this often, whatever the pointer's message rate.
constexpr UINT paintSpacingMs = 16;
// How long a paste waits for a clipboard that another window holds open.
constexpr std::uint64_t clipboardWaitMs = 500;

editor::PixelRect pixelRect(const ViewRect& rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

Win32Modifiers heldModifiers()
{
    const auto down = [](int key) { return ::GetKeyState(key) < 0; };
    return {down(VK_SHIFT), down(VK_CONTROL), down(VK_MENU), down(VK_LWIN) || down(VK_RWIN)};
}

bool ownedByThisProcess(HWND window)
{
    DWORD process = 0;
    return window != nullptr && ::GetWindowThreadProcessId(window, &process) != 0 && process == ::GetCurrentProcessId();
}

} // namespace

Editor::Editor(Vst::EditController* controller, Slots& slots, PollFunction poll, ClosedFunction closed)
    : controller_(controller), closed_(closed)
{
    if (controller == nullptr || poll == nullptr)
        throw std::invalid_argument("editor needs a controller and a poll function");
    const ViewRect designSize{0, 0, 1120, 680};
    setRect(designSize);
    fonts_ = glass::Fonts::load(bundleResourceFolder());
    core_ = std::make_unique<EditorCore>(controller, slots, poll, static_cast<WindowServices&>(*this), fonts_.get());
    // The editor's own edits take the settings away from the current preset.
    parameters_ = std::make_unique<ControllerParameters>(*controller, [this] { input_->presets().forgetPreset(); });
    input_ = std::make_unique<EditorInput>(*core_, *parameters_, static_cast<InputServices&>(*this),
                                           static_cast<PresetServices&>(*this));
    events_ = std::make_unique<WindowEventRouter>(*input_);
}

Editor::~Editor()
{
    close();
    // The preset panel cancels an open chooser while everything it reaches is alive.
    events_.reset();
    input_.reset();
    if (closed_ != nullptr)
        closed_(controller_);
}

tresult PLUGIN_API Editor::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, IEditorSnapshot::iid, IEditorSnapshot)
    return CPluginView::queryInterface(iid, obj);
}

tresult PLUGIN_API Editor::snapshotFrame(int32 width, int32 height, int32 stride, void* pixels, TBool* telemetryShown)
{
    if (pixels == nullptr || width <= 0 || static_cast<std::int64_t>(stride) < static_cast<std::int64_t>(width) * 4)
        return kInvalidArgument;
    // An attached view paints into its window at the host's size; snapshots would fight it.
    if (window_ != nullptr || !editor::allowed({0, 0, width, height}))
        return kResultFalse;
    if (width != core_->sizeState().width || height != core_->sizeState().height) {
        core_->setSize(width, height);
        setRect(ViewRect(0, 0, width, height));
    }
    offscreenStep_ = true;
    core_->tick();
    offscreenStep_ = false;
    if (!renderFrame())
        return kResultFalse;
    const auto* source = reinterpret_cast<const unsigned char*>(backBuffer_.pixels());
    const auto sourceStride = static_cast<std::ptrdiff_t>(backBuffer_.stride());
    auto* target = static_cast<unsigned char*>(pixels);
    for (int32 row = 0; row < height; ++row) {
        const auto rowIndex = static_cast<std::ptrdiff_t>(row);
        std::memcpy(target + rowIndex * stride, source + rowIndex * sourceStride, static_cast<std::size_t>(width) * 4);
    }
    if (telemetryShown != nullptr)
        *telemetryShown = core_->telemetry().packetValid;
    return kResultTrue;
}

tresult PLUGIN_API Editor::isPlatformTypeSupported(FIDString type)
{
    return type != nullptr && std::strcmp(type, kPlatformTypeHWND) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Editor::attached(void* parent, FIDString type)
{
    const auto parentWindow = static_cast<HWND>(parent);
    // A window the host destroyed with its own still counts as a class user until closed.
    if (window_ == nullptr && classInstance_ != nullptr)
        close();
    if (window_ != nullptr || parentWindow == nullptr || !::IsWindow(parentWindow) ||
        isPlatformTypeSupported(type) != kResultTrue)
        return kResultFalse;
    // The class belongs to the module that holds its window procedure: ours, not the host's.
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&Editor::proc), &module) ||
        !EditorWindowClass::acquire(module, &Editor::proc))
        return kResultFalse;
    classInstance_ = module;
    // WM_NCCREATE stores this editor in the window and the window in window_.
    ::CreateWindowExW(0, EditorWindowClass::name, L"BRIMaudio OLVENTRA", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                      0, 0, core_->sizeState().width, core_->sizeState().height, parentWindow, nullptr, module, this);
    if (window_ == nullptr || ::SetTimer(window_, tickTimer, tickMs, nullptr) == 0) {
        close();
        return kResultFalse;
    }
    chooser_.setNotifyWindow(window_);
    events_->windowOpened();
    const tresult result = CPluginView::attached(parent, type);
    if (result != kResultOk && result != kResultTrue) {
        close();
        return result;
    }
    ::ShowWindow(window_, SW_SHOWNA);
    // The first frame goes out now rather than on the first tick.
    dirty_ = true;
    paintIfNeeded();
    ::UpdateWindow(window_);
    return kResultTrue;
}

tresult PLUGIN_API Editor::removed()
{
    close();
    return CPluginView::removed();
}

void Editor::close()
{
    // Ends a drag (endEdit and its record), releases the keys passed on and closes the menus
    // while the window still exists.
    input_->close();
    clipboardDone_ = nullptr;
    // An open chooser's answer waits for the next window (or goes with the editor).
    chooser_.setNotifyWindow(nullptr);
    if (window_ != nullptr) {
        releaseCapture();
        ::KillTimer(window_, tickTimer);
        stopPaintTimer();
        // The messages of its destruction (the focus leaving) no longer reach the editor.
        const HWND window = std::exchange(window_, nullptr);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        ::DestroyWindow(window);
        keyTargets_.fill(nullptr);
        trackingLeave_ = false;
    }
    if (classInstance_ != nullptr)
        EditorWindowClass::release(std::exchange(classInstance_, nullptr));
    // Snapshots announce interest without a window, so it is withdrawn either way.
    core_->withdrawInterest();
    dirty_ = false;
    paintedOnce_ = false;
}

tresult PLUGIN_API Editor::canResize()
{
    return kResultTrue;
}

tresult PLUGIN_API Editor::checkSizeConstraint(ViewRect* rect)
{
    if (rect == nullptr)
        return kInvalidArgument;
    const editor::PixelRect fitted = editor::constrained(pixelRect(*rect));
    *rect = ViewRect(fitted.left, fitted.top, fitted.right, fitted.bottom);
    return kResultTrue;
}

tresult PLUGIN_API Editor::onSize(ViewRect* newSize)
{
    if (newSize == nullptr || !editor::allowed(pixelRect(*newSize)))
        return kResultFalse;
    const std::int32_t width = newSize->getWidth();
    const std::int32_t height = newSize->getHeight();
    if (width != core_->sizeState().width || height != core_->sizeState().height) {
        if (window_ != nullptr && !::SetWindowPos(window_, nullptr, 0, 0, width, height,
                                                  SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS))
            return kResultFalse;
        core_->setSize(width, height);
        dirty_ = true;
        paintIfNeeded();
    }
    return CPluginView::onSize(newSize);
}

tresult PLUGIN_API Editor::onFocus(TBool state)
{
    if (!state && (window_ == nullptr || !input_->windowFocused()))
        input_->focusOut();
    return kResultFalse;
}

tresult PLUGIN_API Editor::onKeyDown(char16 key, int16 keyCode, int16 modifiers)
{
    if (window_ == nullptr)
        return kResultFalse;
    const bool handled = events_->hostKeyDown(key, keyCode, modifiers);
    paintIfNeeded();
    return handled ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Editor::onKeyUp(char16 key, int16 keyCode, int16 modifiers)
{
    if (window_ == nullptr)
        return kResultFalse;
    const bool swallowed = events_->hostKeyUp(key, keyCode, modifiers);
    paintIfNeeded();
    return swallowed ? kResultTrue : kResultFalse;
}

void Editor::windowDestroyed()
{
    window_ = nullptr;
    paintTimer_ = false;
    trackingLeave_ = false;
    keyTargets_.fill(nullptr);
    chooser_.setNotifyWindow(nullptr);
}

void Editor::tick()
{
    if (window_ == nullptr)
        return;
    serveClipboard();
    // Also when the chooser's notice was lost.
    serveChooser();
    input_->presets().tick();
    core_->tick();
    paintIfNeeded();
    if (!dirty_)
        stopPaintTimer();
}

void Editor::paintIfNeeded()
{
    if (!dirty_ || window_ == nullptr)
        return;
    const std::uint64_t now = core_->clockNow();
    if (paintedOnce_ && now - lastPaintAt_ < paintSpacingMs) {
        if (!paintTimer_)
            paintTimer_ = ::SetTimer(window_, paintTimer, paintSpacingMs, nullptr) != 0;
        return;
    }
    dirty_ = false;
    input_->beforePaint();
    if (renderFrame())
        ::InvalidateRect(window_, nullptr, FALSE);
    lastPaintAt_ = now;
    paintedOnce_ = true;
}

void Editor::stopPaintTimer()
{
    if (paintTimer_ && window_ != nullptr)
        ::KillTimer(window_, paintTimer);
    paintTimer_ = false;
}

bool Editor::renderFrame()
{
    const int width = core_->sizeState().width;
    const int height = core_->sizeState().height;
    const bool kept = backBuffer_.holds(width, height);
    return backBuffer_.paint(width, height, [this, kept](glass::Canvas& canvas) { core_->paint(canvas, kept); });
}

void Editor::copyFrame(HDC target)
{
    const int width = core_->sizeState().width;
    const int height = core_->sizeState().height;
    // A window shown again before any frame (or after a resize) still gets the current one.
    if (!backBuffer_.holds(width, height) && !renderFrame())
        return;
    ::BitBlt(target, 0, 0, width, height, backBuffer_.deviceContext(), 0, 0, SRCCOPY);
}

bool Editor::visible()
{
    if (offscreenStep_)
        return true;
    return window_ != nullptr && ::IsWindowVisible(window_) && !::IsIconic(::GetAncestor(window_, GA_ROOT));
}

bool Editor::animationsOn()
{
    BOOL on = TRUE;
    // A system that cannot tell animates.
    if (!::SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0))
        return true;
    return on != FALSE;
}

void Editor::requestResize(std::int32_t width, std::int32_t height)
{
    if (plugFrame == nullptr)
        return;
    ViewRect wanted(0, 0, width, height);
    plugFrame->resizeView(this, &wanted);
}

LRESULT CALLBACK Editor::proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* editor = static_cast<Editor*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(editor));
        editor->window_ = window;
    }
    auto* editor = reinterpret_cast<Editor*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // The host destroyed its window, and ours with it, before removing the view: the handle
        // (which Windows may hand out again) is forgotten, and with it the timers.
        if (editor != nullptr && editor->window_ == window)
            editor->windowDestroyed();
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    if (editor != nullptr && editor->window_ == window) {
        if (const std::optional<LRESULT> result = editor->handle(message, wParam, lParam))
            return *result;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

std::optional<LRESULT> Editor::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        if (wParam == tickTimer)
            tick();
        else if (wParam == paintTimer) {
            paintIfNeeded();
            if (!dirty_)
                stopPaintTimer();
        } else
            return std::nullopt;
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        if (HDC target = ::BeginPaint(window_, &paint)) {
            copyFrame(target);
            ::EndPaint(window_, &paint);
        }
        return 0;
    }
    case WM_PRINTCLIENT:
        copyFrame(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        pointerButton(PointerButton::primary, true, lParam);
        return 0;
    case WM_LBUTTONUP:
        pointerButton(PointerButton::primary, false, lParam);
        return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        pointerButton(PointerButton::secondary, true, lParam);
        return 0;
    case WM_RBUTTONUP: // no WM_CONTEXTMENU: the press opened ours
        pointerButton(PointerButton::secondary, false, lParam);
        return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        pointerButton(PointerButton::other, true, lParam);
        return 0;
    case WM_MBUTTONUP:
        pointerButton(PointerButton::other, false, lParam);
        return 0;
    case WM_MOUSEMOVE:
        if (!trackingLeave_) {
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window_, 0};
            trackingLeave_ = ::TrackMouseEvent(&track) != FALSE;
        }
        events_->pointerMoved(pointerAt(lParam));
        paintIfNeeded();
        return 0;
    case WM_MOUSELEAVE:
        trackingLeave_ = false;
        events_->pointerLeft();
        paintIfNeeded();
        return 0;
    case WM_MOUSEWHEEL: {
        // The wheel reports screen coordinates.
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const POINT screen = at;
        ::ScreenToClient(window_, &at);
        const bool taken =
            events_->wheel({{at.x, at.y, screen.x, screen.y}, static_cast<double>(GET_WHEEL_DELTA_WPARAM(wParam))});
        paintIfNeeded();
        // DefWindowProcW hands a wheel we did not take to the parent, as the host expects.
        return taken ? std::optional<LRESULT>(0) : std::nullopt;
    }
    case WM_CAPTURECHANGED:
        // Taken away (not released by us): a drag ends as on release.
        if (!releasingCapture_ && reinterpret_cast<HWND>(lParam) != window_) {
            events_->grabLost();
            paintIfNeeded();
        }
        return 0;
    case WM_CANCELMODE:
        releaseCapture();
        events_->grabLost();
        paintIfNeeded();
        return std::nullopt;
    case WM_SETFOCUS:
        events_->focusChanged(FocusChange::gained);
        paintIfNeeded();
        return 0;
    case WM_KILLFOCUS:
        focusLeft(reinterpret_cast<HWND>(wParam));
        return 0;
    case WM_GETDLGCODE:
        // Hosts with a dialog manager keep Tab, the arrows, Enter and Escape from us otherwise.
        return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        key(true, message == WM_SYSKEYDOWN, wParam, lParam);
        return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        key(false, message == WM_SYSKEYUP, wParam, lParam);
        return 0;
    case WM_CHAR:
        // Characters without their key-down (an input method, another program's message).
        events_->keyPressed({KeyInput{}, static_cast<char32_t>(wParam), false});
        paintIfNeeded();
        return 0;
    case platform::DialogFileChooser::answerMessage:
        serveChooser();
        paintIfNeeded();
        return 0;
    case clipboardMessage:
        serveClipboard();
        paintIfNeeded();
        return 0;
    default:
        return std::nullopt;
    }
}

PointerPosition Editor::pointerAt(LPARAM lParam) const
{
    POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const POINT client = screen;
    ::ClientToScreen(window_, &screen);
    return {client.x, client.y, screen.x, screen.y};
}

void Editor::pointerButton(PointerButton button, bool press, LPARAM lParam)
{
    const PointerEvent event{button, pointerAt(lParam), static_cast<std::uint32_t>(::GetMessageTime())};
    if (press) {
        // The drag follows the pointer outside the window.
        if (button == PointerButton::primary)
            ::SetCapture(window_);
        events_->pointerPressed(event);
    } else {
        events_->pointerReleased(event);
        if (button == PointerButton::primary)
            releaseCapture();
    }
    paintIfNeeded();
}

void Editor::releaseCapture()
{
    if (window_ == nullptr || ::GetCapture() != window_)
        return;
    releasingCapture_ = true;
    ::ReleaseCapture();
    releasingCapture_ = false;
}

void Editor::key(bool press, bool systemKey, WPARAM wParam, LPARAM lParam)
{
    const auto flags = static_cast<std::uint32_t>(lParam);
    const KeyInput input = keyFromWin32(static_cast<std::uint32_t>(wParam), flags, systemKey, heldModifiers());
    if (!press) {
        events_->keyReleased({input, 0, false});
        paintIfNeeded();
        return;
    }
    // The host's message loop translated the key before dispatching it: its character, if it
    // types one, waits right behind it. Taken here, it never reaches us apart from its key, and a
    // key passed on to the host is translated again there.
    char32_t text = 0;
    MSG character{};
    // Alt's characters (menu mnemonics) are never typed text: a system key the editor does not
    // use goes to the host, whose loop translates it there again.
    if (systemKey)
        ::PeekMessageW(&character, window_, WM_SYSCHAR, WM_SYSCHAR, PM_REMOVE);
    else if (::PeekMessageW(&character, window_, WM_CHAR, WM_CHAR, PM_REMOVE)) {
        text = static_cast<char32_t>(character.wParam);
        MSG low{};
        if (text >= 0xd800 && text <= 0xdbff && ::PeekMessageW(&low, window_, WM_CHAR, WM_CHAR, PM_REMOVE) &&
            low.wParam >= 0xdc00 && low.wParam <= 0xdfff)
            text = 0x10000 + ((text - 0xd800) << 10) + (static_cast<char32_t>(low.wParam) - 0xdc00);
        else if (text >= 0xd800 && text <= 0xdfff)
            text = 0;
    }
    events_->keyPressed({input, text, win32Repeat(flags)});
    paintIfNeeded();
}

void Editor::focusLeft(HWND next)
{
    // Another window of the host's own top-level window (its track list, its mixer) keeps menus
    // and dialogs open, as a click there under a window manager does on X.
    const HWND root = ::GetAncestor(window_, GA_ROOT);
    const bool withinHost = next != nullptr && root != nullptr && ::GetAncestor(next, GA_ROOT) == root;
    events_->focusChanged(withinHost ? FocusChange::movedWithinHost : FocusChange::lost);
    paintIfNeeded();
}

bool Editor::passKeyToHost(const NativeKey& key, bool press)
{
    const std::uint32_t virtualKey = win32VirtualKey(key);
    if (window_ == nullptr || virtualKey == 0 || virtualKey >= keyTargets_.size())
        return false;
    const bool systemKey = win32SystemKey(key);
    HWND& pressedTo = keyTargets_[virtualKey];
    if (!press) {
        const HWND target = std::exchange(pressedTo, nullptr);
        return ownedByThisProcess(target) &&
               ::PostMessageW(target, systemKey ? WM_SYSKEYUP : WM_KEYUP, virtualKey,
                              static_cast<LPARAM>(win32ReleaseFlags(win32KeyFlags(key)))) != FALSE;
    }
    const HWND target = transportWindow(window_);
    if (target == nullptr || !::PostMessageW(target, systemKey ? WM_SYSKEYDOWN : WM_KEYDOWN, virtualKey,
                                             static_cast<LPARAM>(win32KeyFlags(key))))
        return false;
    pressedTo = target;
    return true;
}

bool Editor::hostOffersMenu()
{
    return hostOffersParameterMenu(*controller_);
}

bool Editor::popupHostMenu(int param, int x, int y)
{
    return popupHostParameterMenu(*controller_, this, param, x, y);
}

void Editor::takeFocus()
{
    if (window_ != nullptr && ::GetFocus() != window_)
        ::SetFocus(window_);
}

void Editor::serveChooser()
{
    if (!chooser_.running())
        return;
    chooser_.poll();
    // The dialog's window had the keyboard focus; the user goes on in the browser.
    if (!chooser_.running() && window_ != nullptr && ::GetFocus() != window_)
        ::SetFocus(window_);
}

void Editor::requestClipboardText(ClipboardText done)
{
    if (window_ == nullptr) {
        done(std::nullopt);
        return;
    }
    clipboardDone_ = std::move(done);
    clipboardAskedAt_ = core_->clockNow();
    // Answered from the window procedure, never while the caller waits.
    ::PostMessageW(window_, clipboardMessage, 0, 0);
}

void Editor::serveClipboard()
{
    if (!clipboardDone_ || window_ == nullptr)
        return;
    std::u16string text;
    switch (platform::readClipboardText(window_, text)) {
    case platform::ClipboardRead::text:
        answerPaste(std::move(text));
        break;
    case platform::ClipboardRead::noText:
        answerPaste(std::nullopt);
        break;
    case platform::ClipboardRead::busy:
        if (core_->clockNow() - clipboardAskedAt_ > clipboardWaitMs)
            answerPaste(std::nullopt);
        break;
    }
}

void Editor::answerPaste(std::optional<std::u16string> text)
{
    // Taken first: the answer may ask again.
    if (const ClipboardText done = std::exchange(clipboardDone_, nullptr))
        done(std::move(text));
}

} // namespace olventra::vst3
