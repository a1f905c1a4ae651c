#include "editor/editor.h"

#include "editor/bundle_resources.h"
#include "editor/size_rules.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace olventra::vst3 {

using namespace Steinberg;

namespace {

constexpr Linux::TimerInterval tickMs = 33;
// X has no system double-click time; 400 ms is what the common toolkits use.
constexpr std::uint32_t doubleClickMs = 400;
constexpr int leftButton = 1;

editor::PixelRect pixelRect(const ViewRect& rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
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
}

Editor::~Editor()
{
    close();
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
    if (width != core_->width || height != core_->height) {
        core_->setSize(width, height);
        setRect(ViewRect(0, 0, width, height));
    }
    offscreenStep_ = true;
    core_->tick();
    offscreenStep_ = false;
    cairo_surface_t* frame = core_->render();
    if (frame == nullptr)
        return kResultFalse;
    const unsigned char* source = cairo_image_surface_get_data(frame);
    const int sourceStride = cairo_image_surface_get_stride(frame);
    auto* target = static_cast<unsigned char*>(pixels);
    for (int32 row = 0; row < height; ++row) {
        const auto rowIndex = static_cast<std::ptrdiff_t>(row);
        std::memcpy(target + rowIndex * stride, source + rowIndex * sourceStride, static_cast<std::size_t>(width) * 4);
    }
    if (telemetryShown != nullptr)
        *telemetryShown = core_->packetValid;
    return kResultTrue;
}

tresult PLUGIN_API Editor::isPlatformTypeSupported(FIDString type)
{
    return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Editor::attached(void* parent, FIDString type)
{
    if (window_ != nullptr || parent == nullptr || isPlatformTypeSupported(type) != kResultTrue)
        return kResultFalse;
    const auto parentId = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(parent));
    window_ = platform::X11Window::open(parentId, core_->width, core_->height, *this);
    if (window_ == nullptr)
        return kResultFalse;
    const tresult result = CPluginView::attached(parent, type);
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
    dirty_ = true;
    return kResultTrue;
}

tresult PLUGIN_API Editor::removed()
{
    close();
    return CPluginView::removed();
}

void Editor::close()
{
    core_->heldKeys = 0;
    core_->menuFor = -1;
    core_->numericMode = false;
    if (window_ != nullptr) {
        if (core_->dragParam >= 0) {
            controller_->endEdit(static_cast<Vst::ParamID>(core_->dragParam));
            core_->dragParam = -1;
        }
        core_->endResize();
        leaveRunLoop();
        window_.reset();
    }
    // Snapshots announce interest without a window, so it is withdrawn either way.
    core_->withdrawInterest();
    dirty_ = false;
}

bool Editor::joinRunLoop()
{
    if (runLoop_ != nullptr)
        return true;
    if (plugFrame == nullptr || window_ == nullptr)
        return false;
    Linux::IRunLoop* loop = nullptr;
    if (plugFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) != kResultOk ||
        loop == nullptr)
        return false;
    runLoop_ = owned(loop);
    handler_ = new RunLoopHandler(this);
    if (runLoop_->registerTimer(handler_, tickMs) != kResultOk ||
        runLoop_->registerEventHandler(handler_, window_->fileDescriptor()) != kResultOk) {
        leaveRunLoop();
        return false;
    }
    return true;
}

void Editor::leaveRunLoop()
{
    if (handler_ != nullptr) {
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
    if (width != core_->width || height != core_->height) {
        if (window_ != nullptr && !window_->resize(width, height))
            return kResultFalse;
        core_->setSize(width, height);
    }
    return CPluginView::onSize(newSize);
}

tresult PLUGIN_API Editor::onFocus(TBool state)
{
    if (!state)
        core_->heldKeys = 0;
    return kResultFalse;
}

void Editor::tick()
{
    if (window_ == nullptr)
        return;
    window_->processEvents();
    core_->tick();
    paintIfNeeded();
}

void Editor::onConnectionReadable()
{
    if (window_ == nullptr)
        return;
    window_->processEvents();
    paintIfNeeded();
}

void Editor::paintIfNeeded()
{
    if (!dirty_ || window_ == nullptr)
        return;
    dirty_ = false;
    window_->present(core_->render());
}

bool Editor::visible()
{
    return offscreenStep_ || (window_ != nullptr && window_->viewable());
}

bool Editor::animationsOn()
{
    return window_ == nullptr || window_->animationsEnabled();
}

void Editor::requestResize(std::int32_t width, std::int32_t height)
{
    if (plugFrame == nullptr)
        return;
    ViewRect wanted(0, 0, width, height);
    plugFrame->resizeView(this, &wanted);
}

void Editor::onPointerMove(std::int32_t x, std::int32_t y, std::int32_t rootX, std::int32_t rootY)
{
    if (core_->resizing) {
        core_->dragResize(rootX, rootY);
        return;
    }
    core_->hover(core_->hitPixel(x, y));
}

void Editor::onButtonPress(int button, std::int32_t x, std::int32_t y, std::int32_t rootX, std::int32_t rootY,
                           std::uint32_t time)
{
    if (button != leftButton || plugFrame == nullptr)
        return;
    const float designX = static_cast<float>(static_cast<double>(x) * editor::designWidth / core_->width);
    const float designY = static_cast<float>(static_cast<double>(y) * editor::designHeight / core_->height);
    if (!editor::inGrip(designX, designY))
        return;
    const bool doubleClick = gripPressed_ && time - lastGripPress_ <= doubleClickMs;
    gripPressed_ = !doubleClick;
    lastGripPress_ = time;
    if (doubleClick)
        core_->resetSize();
    else
        core_->beginResize(rootX, rootY);
}

void Editor::onButtonRelease(int button, std::int32_t, std::int32_t, std::int32_t rootX, std::int32_t rootY)
{
    if (button != leftButton || !core_->resizing)
        return;
    core_->dragResize(rootX, rootY);
    core_->endResize();
}

void Editor::onPointerLeave()
{
    if (!core_->resizing)
        core_->hover(editor::noControl);
}

} // namespace olventra::vst3
