/*
 * Connects the editor core to an X11 child window and to the host's run loop. X events and host
 * keys pass through the event router into the input layer; changes to the picture set dirty_, and
 * paintIfNeeded renders and presents when the spacing and the window allow it. Joining the run
 * loop needs both a window and a plug frame, so attached and setFrame each try it, while close
 * takes the window, clipboard and handlers down together. Without a window, snapshotFrame steps
 * and paints the same core through the same back buffer.
 */
#include "platform/x11/editor_view/x11_editor_view.h"

#include "editor/bundle_resources.h"
#include "editor/host_parameter_menu.h"
#include "editor/input/key_table.h"
#include "editor/layout/size_rules.h"
#include "platform/x11/editor_view/x11_key_input.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

#include <cairo.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace olventra::vst3 {

using namespace Steinberg;

namespace {

// About 30 ticks a second. The tick is also the fallback for input, the chooser and waiting frames
// when the host reports no descriptor or refuses the paint timer.
constexpr Linux::TimerInterval tickMs = 33;
// Frames that input asks for go out at most this often, whatever the pointer's event rate.
constexpr Linux::TimerInterval paintSpacingMs = 16;

// X's core buttons: 1 left, 2 middle, 3 right (4 and 5 are the wheel, reported apart).
PointerButton buttonFromX(int button)
{
    switch (button) {
    case 1:
        return PointerButton::primary;
    case 3:
        return PointerButton::secondary;
    default:
        return PointerButton::other;
    }
}

FocusChange focusFromX(platform::X11Window::Focus focus)
{
    // A value outside the three cases also ends as lost.
    switch (focus) {
    case platform::X11Window::Focus::gained:
        return FocusChange::gained;
    case platform::X11Window::Focus::movedWithinHost:
        return FocusChange::movedWithinHost;
    case platform::X11Window::Focus::lost:
        break;
    }
    return FocusChange::lost;
}

editor::PixelRect pixelRect(const ViewRect& rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

} // namespace

Editor::Editor(Vst::EditController* controller, Slots& slots, PollFunction poll, ClosedFunction closed)
    : controller_(controller), closed_(closed)
{
    // Checked before anything is built, since the core takes both. A null `closed` is accepted,
    // and the destructor tests for it.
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
    // Both targets start with a null editor. PaintTarget uses its pointer without a check, so it
    // has to be set before a paint timer can start.
    chooserTarget_.editor = this;
    paintTarget_.editor = this;
}

Editor::~Editor()
{
    close();
    // The preset panel may still call back (a chooser being cancelled) while everything it
    // reaches is alive.
    events_.reset();
    // The router was built on *input_ and so goes first. The core, the parameters and the chooser
    // are members that outlive this body, so calls made while input_ goes still find them.
    input_.reset();
    // controller_ still holds its reference here, so the callback gets a live controller.
    if (closed_ != nullptr)
        closed_(controller_);
}

tresult PLUGIN_API Editor::queryInterface(const TUID iid, void** obj)
{
    // The macro returns from the method on a match, with a reference added; other ids fall through
    // to the base class.
    QUERY_INTERFACE(iid, obj, IEditorSnapshot::iid, IEditorSnapshot)
    return CPluginView::queryInterface(iid, obj);
}

tresult PLUGIN_API Editor::snapshotFrame(int32 width, int32 height, int32 stride, void* pixels, TBool* telemetryShown)
{
    // Four bytes a pixel: a width of 1120 needs a stride of at least 4480. The product is taken in
    // 64 bits because a huge width times 4 would overflow an int32.
    if (pixels == nullptr || width <= 0 || static_cast<std::int64_t>(stride) < static_cast<std::int64_t>(width) * 4)
        return kInvalidArgument;
    // An attached view paints into its window at the host's size; snapshots would fight it.
    if (window_ != nullptr || !editor::allowed({0, 0, width, height}))
        return kResultFalse;
    // The core and the view's rectangle change together, so a later attach opens its window at the
    // last snapshot's size.
    if (width != core_->sizeState().width || height != core_->sizeState().height) {
        core_->setSize(width, height);
        setRect(ViewRect(0, 0, width, height));
    }
    // visible() answers true during this one tick although there is no window, so the core sees
    // itself as on screen. The flag is cleared straight after, before rendering.
    offscreenStep_ = true;
    core_->tick();
    offscreenStep_ = false;
    cairo_surface_t* frame = renderFrame();
    if (frame == nullptr)
        return kResultFalse;
    const unsigned char* source = cairo_image_surface_get_data(frame);
    const int sourceStride = cairo_image_surface_get_stride(frame);
    auto* target = static_cast<unsigned char*>(pixels);
    // The two strides may differ, so rows are copied one by one, and bytes past width * 4 in the
    // caller's rows stay untouched. The ptrdiff_t index keeps the offset from being computed in 32
    // bits on 64-bit builds.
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
    // The null test comes first because strcmp must not be given a null pointer.
    return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Editor::attached(void* parent, FIDString type)
{
    if (window_ != nullptr || parent == nullptr || isPlatformTypeSupported(type) != kResultTrue)
        return kResultFalse;
    // For this platform type the host passes an X window id in the pointer itself, not the address
    // of one. X ids fit in 32 bits, so the narrowing loses nothing.
    const auto parentId = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(parent));
    window_ = platform::X11Window::open(parentId, core_->sizeState().width, core_->sizeState().height, *this);
    if (window_ == nullptr)
        return kResultFalse;
    clipboard_ = std::make_unique<platform::X11Clipboard>(window_->connection(), window_->id());
    events_->windowOpened();
    const tresult result = CPluginView::attached(parent, type);
    // The base class refused, so only our own half is undone; the run loop failure below comes
    // after the base accepted and has to undo both.
    if (result != kResultOk && result != kResultTrue) {
        close();
        return result;
    }
    // Without a frame yet, the run loop is joined when the host hands one over.
    if (plugFrame != nullptr && !joinRunLoop()) {
        close();
        CPluginView::removed();
        return kResultFalse;
    }
    // The first frame goes out now rather than on the first tick; should the window not be
    // viewable yet, its expose brings the frame again.
    dirty_ = true;
    window_->processQueuedEvents();
    paintIfNeeded();
    return kResultTrue;
}

tresult PLUGIN_API Editor::removed()
{
    close();
    return CPluginView::removed();
}

void Editor::close()
{
    // Ends a drag (endEdit and its record), releases a forwarded Space and closes the menus
    // while the window still exists to send the release through.
    input_->close();
    clipboardDone_ = nullptr;
    if (window_ != nullptr) {
        // The handlers go first: the host must stop watching the descriptor and calling in before
        // the connection closes. The clipboard follows, as it was built on the window's connection
        // and id.
        leaveRunLoop();
        clipboard_.reset();
        window_.reset();
        // What was learned about this window and host is forgotten, so a release after the next
        // attach is not sent to an old target, and the tick reads the socket again until the new
        // host reports it.
        keyTargets_.fill(0);
        hostReportsReadable_ = false;
        ticksSinceRead_ = 0;
    }
    // Snapshots announce interest without a window, so it is withdrawn either way.
    core_->withdrawInterest();
    dirty_ = false;
}

bool Editor::joinRunLoop()
{
    // Repeated calls are harmless: a loop already joined counts as success and registers nothing
    // twice.
    if (runLoop_ != nullptr)
        return true;
    if (plugFrame == nullptr || window_ == nullptr)
        return false;
    Linux::IRunLoop* loop = nullptr;
    if (plugFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) != kResultOk ||
        loop == nullptr)
        return false;
    // queryInterface already added a reference; owned() takes that one over instead of adding a
    // second, which would leak the loop.
    runLoop_ = owned(loop);
    handler_ = new RunLoopHandler(this);
    // If either registration fails, leaveRunLoop withdraws both, so the editor is never left half
    // joined with a timer but no descriptor.
    if (runLoop_->registerTimer(handler_, tickMs) != kResultOk ||
        runLoop_->registerEventHandler(handler_, window_->fileDescriptor()) != kResultOk) {
        leaveRunLoop();
        return false;
    }
    return true;
}

void Editor::leaveRunLoop()
{
    // These two come first because they unregister through runLoop_, which is cleared at the end.
    stopPaintTimer();
    stopWatchingChooser();
    if (handler_ != nullptr) {
        // Detached before unregistering: a host that still holds a reference may call later, and
        // the call then finds no target. The release gives back the reference the handler was
        // created with.
        handler_->detach();
        if (runLoop_ != nullptr) {
            runLoop_->unregisterTimer(handler_);
            runLoop_->unregisterEventHandler(handler_);
        }
        handler_->release();
        handler_ = nullptr;
    }
    runLoop_ = nullptr;
}

tresult PLUGIN_API Editor::setFrame(IPlugFrame* frame)
{
    if (frame == plugFrame)
        return kResultTrue;
    // The run loop came from the old frame, so it is left before the pointer changes. A null frame
    // stops here, and the window stays open without a loop until another frame arrives.
    leaveRunLoop();
    plugFrame = frame;
    if (window_ != nullptr && plugFrame != nullptr)
        joinRunLoop();
    return kResultTrue;
}

tresult PLUGIN_API Editor::canResize()
{
    return kResultTrue;
}

tresult PLUGIN_API Editor::checkSizeConstraint(ViewRect* rect)
{
    if (rect == nullptr)
        return kInvalidArgument;
    // Rewrites the host's proposal to a size the rules accept. Nothing is resized yet; onSize does
    // that and refuses sizes outside the rules.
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
        // The window is resized before the core, so a failure returns with the core still at its
        // old size.
        if (window_ != nullptr && !window_->resize(width, height))
            return kResultFalse;
        core_->setSize(width, height);
    }
    return CPluginView::onSize(newSize);
}

tresult PLUGIN_API Editor::onFocus(TBool state)
{
    // A host may report focus lost because it moved into our own window; the input layer lets go
    // only when that window does not have the focus either.
    if (!state && (window_ == nullptr || !input_->windowFocused()))
        input_->focusOut();
    return kResultFalse;
}

tresult PLUGIN_API Editor::onKeyDown(char16 key, int16 keyCode, int16 modifiers)
{
    if (window_ == nullptr)
        return kResultFalse;
    const bool handled = events_->hostKeyDown(key, keyCode, modifiers);
    // Painted at once, so a key's effect need not wait for the next tick.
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

void Editor::tick()
{
    if (window_ == nullptr)
        return;
    // A host that reports the connection readable has its events handled then; reading the
    // socket on every tick as well would cost a system call per tick for nothing. Hosts that
    // never report it are served here, and every host now and then in case one was missed.
    if (!hostReportsReadable_ || ++ticksSinceRead_ >= ticksBetweenReads) {
        ticksSinceRead_ = 0;
        window_->processEvents();
    } else {
        window_->processQueuedEvents();
    }
    if (clipboard_ != nullptr && clipboard_->expired(core_->clockNow()))
        answerPaste(std::nullopt);
    // Also when the host never reports the chooser's pipe as readable (some never report one
    // that closed without data).
    chooser_.poll();
    input_->presets().tick();
    core_->tick();
    paintIfNeeded();
    // The paint timer ends here rather than in paintIfNeeded, so it may fire a few more times
    // after the frame went out; those calls return at once because dirty_ is false.
    if (!dirty_)
        stopPaintTimer();
    // Replies waited for since the drain may have brought events that no wake-up announces.
    if (window_ != nullptr)
        window_->processQueuedEvents();
}

void Editor::onConnectionReadable()
{
    if (window_ == nullptr)
        return;
    hostReportsReadable_ = true;
    ticksSinceRead_ = 0;
    window_->processEvents();
    paintIfNeeded();
    if (window_ != nullptr)
        window_->processQueuedEvents();
}

void Editor::paintIfNeeded()
{
    if (!dirty_ || window_ == nullptr)
        return;
    const std::uint64_t now = core_->clockNow();
    // If the last frame went out at 1000, a call at 1010 starts the timer and one at 1016 paints.
    // paintedOnce_ exempts the first frame, for which lastPaintAt_ means nothing yet.
    if ((paintedOnce_ && now - lastPaintAt_ < paintSpacingMs) || !window_->readyForFrame()) {
        startPaintTimer();
        return;
    }
    // Cleared before the work, so an invalidate during beforePaint or the rendering marks another
    // frame due instead of being wiped.
    dirty_ = false;
    input_->beforePaint();
    cairo_surface_t* frame = renderFrame();
    // When the window does not take the frame, the rows stay recorded and are sent with the next
    // one.
    if (window_->present(frame, unsentTop_, unsentBottom_))
        unsentTop_ = unsentBottom_ = 0;
    lastPaintAt_ = now;
    paintedOnce_ = true;
}

void Editor::startPaintTimer()
{
    // Without a run loop of its own the next tick paints.
    if (paintHandler_ != nullptr || runLoop_ == nullptr)
        return;
    paintHandler_ = new RunLoopHandler(&paintTarget_);
    // If the host refuses the timer, dirty_ stays set and the next tick tries the frame again.
    if (runLoop_->registerTimer(paintHandler_, paintSpacingMs) != kResultOk) {
        paintHandler_->detach();
        paintHandler_->release();
        paintHandler_ = nullptr;
    }
}

void Editor::stopPaintTimer()
{
    if (paintHandler_ == nullptr)
        return;
    paintHandler_->detach();
    if (runLoop_ != nullptr)
        runLoop_->unregisterTimer(paintHandler_);
    paintHandler_->release();
    paintHandler_ = nullptr;
}

cairo_surface_t* Editor::renderFrame()
{
    const int width = core_->sizeState().width;
    const int height = core_->sizeState().height;
    // Asked before painting: it tells the core whether the buffer still holds the previous frame
    // at this size, so that it can build on it.
    const bool kept = backBuffer_.holds(width, height);
    cairo_surface_t* frame =
        backBuffer_.paint(width, height, [this, kept](glass::Canvas& canvas) { core_->paint(canvas, kept); });
    const EditorCore::Rows painted = core_->paintedRows();
    // An empty range is replaced, otherwise the two are joined into one span: [10, 50) and [40,
    // 90) give [10, 90). Rows lying between two separate ranges are included too.
    if (unsentTop_ >= unsentBottom_) {
        unsentTop_ = painted.top;
        unsentBottom_ = painted.bottom;
    } else {
        unsentTop_ = std::min(unsentTop_, painted.top);
        unsentBottom_ = std::max(unsentBottom_, painted.bottom);
    }
    return frame;
}

bool Editor::visible()
{
    return offscreenStep_ || (window_ != nullptr && window_->viewableByEvents());
}

bool Editor::animationsOn()
{
    // Without a window there is no desktop setting to ask, so snapshots run with animations on.
    return window_ == nullptr || window_->animationsEnabled();
}

void Editor::requestResize(std::int32_t width, std::int32_t height)
{
    if (plugFrame == nullptr)
        return;
    ViewRect wanted(0, 0, width, height);
    // This only asks. The core and the window take the new size in onSize, when the host grants
    // it.
    plugFrame->resizeView(this, &wanted);
}

void Editor::onPointerMove(std::int32_t x, std::int32_t y, std::int32_t rootX, std::int32_t rootY)
{
    events_->pointerMoved({x, y, rootX, rootY});
}

void Editor::onButtonPress(int button, std::int32_t x, std::int32_t y, std::int32_t rootX, std::int32_t rootY,
                           std::uint32_t time)
{
    events_->pointerPressed({buttonFromX(button), {x, y, rootX, rootY}, time});
}

void Editor::onButtonRelease(int button, std::int32_t x, std::int32_t y, std::int32_t rootX, std::int32_t rootY)
{
    // The listener gets no time with a release, so 0 is passed.
    events_->pointerReleased({buttonFromX(button), {x, y, rootX, rootY}, 0});
}

void Editor::onPointerLeave()
{
    events_->pointerLeft();
}

void Editor::onWheel(std::int32_t x, std::int32_t y, double delta)
{
    // No root position comes with a wheel event; the window coordinates fill both pairs.
    events_->wheel({{x, y, x, y}, delta});
}

void Editor::onKey(bool press, std::uint32_t keysym, std::uint8_t keycode, std::uint16_t state, char32_t text,
                   bool repeat)
{
    const KeyEvent event{keyFromX(keysym, state, keycode), text, repeat};
    if (press)
        events_->keyPressed(event);
    else
        events_->keyReleased(event);
}

void Editor::onFocusChange(platform::X11Window::Focus focus)
{
    events_->focusChanged(focusFromX(focus));
}

void Editor::onGrabLost()
{
    events_->grabLost();
}

void Editor::onOtherEvent(const xcb_generic_event_t* event)
{
    if (clipboard_ != nullptr && clipboard_->handleEvent(event))
        answerPaste(clipboard_->answer());
}

bool Editor::passKeyToHost(const NativeKey& key, bool press)
{
    const std::uint8_t code = xKeyCode(key);
    if (window_ == nullptr || code == 0)
        return false;
    std::uint32_t& pressedTo = keyTargets_[code];
    if (!press) {
        // Taking the entry out means one release per recorded press. A release whose press was not
        // passed on finds 0 and is reported as not sent.
        const std::uint32_t target = std::exchange(pressedTo, 0);
        return target != 0 && window_->sendKey(target, false, code, xKeyState(key));
    }
    const std::uint32_t target = window_->topLevel();
    if (target == 0 || !window_->sendKey(target, true, code, xKeyState(key)))
        return false;
    // Recorded only after a successful send, so the release goes to the same window even if the
    // top-level window changes while the key is down.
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
    if (window_ != nullptr)
        window_->takeFocus();
}

void Editor::requestClipboardText(ClipboardText done)
{
    // The clipboard and the window are created and dropped together, so past this test window_ is
    // set too.
    if (clipboard_ == nullptr) {
        done(std::nullopt);
        return;
    }
    // Stored before the request goes out. A second request replaces the callback of one still
    // waiting.
    clipboardDone_ = std::move(done);
    clipboard_->request(window_->lastEventTime(), core_->clockNow());
}

void Editor::answerPaste(std::optional<std::u16string> text)
{
    // Taken first: the answer may ask again.
    if (const ClipboardText done = std::exchange(clipboardDone_, nullptr))
        done(std::move(text));
}

void Editor::watch(int fd)
{
    // One descriptor is watched at a time; a new one replaces the old. Without a run loop, or if
    // the host refuses the handler, the poll in tick still picks up the answer.
    stopWatchingChooser();
    if (runLoop_ == nullptr || fd < 0)
        return;
    chooserHandler_ = new RunLoopHandler(&chooserTarget_);
    if (runLoop_->registerEventHandler(chooserHandler_, fd) != kResultOk)
        stopWatchingChooser();
}

void Editor::unwatch(int)
{
    stopWatchingChooser();
}

void Editor::stopWatchingChooser()
{
    if (chooserHandler_ == nullptr)
        return;
    // Same order as in leaveRunLoop: detach, unregister, then drop our reference. The early return
    // lets watch, unwatch and close all call this freely.
    chooserHandler_->detach();
    if (runLoop_ != nullptr)
        runLoop_->unregisterEventHandler(chooserHandler_);
    chooserHandler_->release();
    chooserHandler_ = nullptr;
}

void Editor::ChooserTarget::onConnectionReadable()
{
    if (editor != nullptr) {
        // The poll may deliver the answer and change the picture, so a due frame is tried right
        // away.
        editor->chooser_.poll();
        editor->paintIfNeeded();
    }
}

} // namespace olventra::vst3
