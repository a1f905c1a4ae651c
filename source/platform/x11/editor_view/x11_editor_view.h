#pragma once

#include "editor/editor_core.h"
#include "editor/editor_snapshot.h"
#include "editor/input/editor_input.h"
#include "editor/input/input_services.h"
#include "editor/input/window_event_router.h"
#include "editor/presets/preset_panel.h"
#include "editor/state/controller_parameters.h"
#include "glass/cairo/cairo_back_buffer.h"
#include "platform/posix/process_file_chooser.h"
#include "platform/x11/editor_view/run_loop_handler.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_window.h"

#include "pluginterfaces/base/smartpointer.h"
#include "public.sdk/source/common/pluginview.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Steinberg::Vst {
class EditController;
}

namespace olventra::vst3 {

// The plug-in's view: an X11 child window in the host's window that shows the EditorCore. The
// host's run loop drives it (a 33 ms timer and the X connection's descriptor); it has no thread
// of its own. Hosts without a window take whole frames through IEditorSnapshot.
class Editor final : public Steinberg::CPluginView,
                     public IEditorSnapshot,
                     private WindowServices,
                     private InputServices,
                     private PresetServices,
                     private platform::DescriptorWatch,
                     private platform::X11Window::Listener,
                     private RunLoopHandler::Target
{
public:
    using Effect = editor::Effect;
    using PollFunction = EditorCore::PollFunction;
    using ClosedFunction = void (*)(Steinberg::Vst::EditController*);

    // Takes a reference to the controller for the editor's life; `closed` is told when the editor
    // is destroyed. Throws when the editor cannot be built.
    Editor(Steinberg::Vst::EditController* controller, Slots& slots, PollFunction poll, ClosedFunction closed);
    ~Editor() override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    REFCOUNT_METHODS(Steinberg::CPluginView)

    // IEditorSnapshot
    Steinberg::tresult PLUGIN_API snapshotFrame(Steinberg::int32 width, Steinberg::int32 height,
                                                Steinberg::int32 stride, void* pixels,
                                                Steinberg::TBool* telemetryShown) override;

    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    // Keys of hosts that keep the keyboard focus themselves. A plain Space is always left to the
    // host, and keys are ignored here while our window has the X focus: X delivers them then
    // (and the editor passes on those it does not use).
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                            Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API canResize() override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;
    // Hosts may hand over the frame before or after attaching; the run loop is joined once both
    // are there.
    Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;

    // The timer step, also run when the host calls the timer.
    void tick();
    // Tears the window down; safe to call repeatedly.
    void close();

    EditorCore& core() { return *core_; }
    EditorInput& input() { return *input_; }
    // The window while attached (tests read its X error count).
    const platform::X11Window* window() const { return window_.get(); }
    // A frame waits to go out.
    bool frameDue() const { return dirty_; }

private:
    // WindowServices
    bool visible() override;
    bool animationsOn() override;
    void invalidate() override { dirty_ = true; }
    bool hasFrame() override { return plugFrame != nullptr; }
    void requestResize(std::int32_t width, std::int32_t height) override;

    // X11Window::Listener
    void onExpose() override { dirty_ = true; }
    void onPointerMove(std::int32_t x, std::int32_t y, std::int32_t rootX, std::int32_t rootY) override;
    void onButtonPress(int button, std::int32_t x, std::int32_t y, std::int32_t rootX, std::int32_t rootY,
                       std::uint32_t time) override;
    void onButtonRelease(int button, std::int32_t x, std::int32_t y, std::int32_t rootX, std::int32_t rootY) override;
    void onPointerLeave() override;
    void onWheel(std::int32_t x, std::int32_t y, double delta) override;
    void onKey(bool press, std::uint32_t keysym, std::uint8_t keycode, std::uint16_t state, char32_t text,
               bool repeat) override;
    void onFocusChange(platform::X11Window::Focus focus) override;
    void onGrabLost() override;
    void onOtherEvent(const xcb_generic_event_t* event) override;

    // InputServices
    bool passKeyToHost(const NativeKey& key, bool press) override;
    bool hostOffersMenu() override;
    bool popupHostMenu(int param, int x, int y) override;
    void takeFocus() override;

    // PresetServices
    void requestClipboardText(ClipboardText done) override;
    platform::FileChooser& fileChooser() override { return chooser_; }

    // DescriptorWatch: the chooser's answer pipe.
    void watch(int fd) override;
    void unwatch(int fd) override;

    // The chooser's descriptor, watched through a run-loop handler of its own.
    struct ChooserTarget final : RunLoopHandler::Target {
        Editor* editor = nullptr;
        void onTimer() override {}
        void onConnectionReadable() override;
    };

    // A second timer, running only while a frame waits because the last one went out less
    // than paintSpacingMs ago.
    struct PaintTarget final : RunLoopHandler::Target {
        Editor* editor = nullptr;
        void onTimer() override { editor->paintIfNeeded(); }
        void onConnectionReadable() override {}
    };

    // RunLoopHandler::Target
    void onTimer() override { tick(); }
    void onConnectionReadable() override;

    bool joinRunLoop();
    void leaveRunLoop();
    // Input only marks the frame due; it goes out now when the last one left at least
    // paintSpacingMs ago, else on the paint timer or the next tick.
    void paintIfNeeded();
    void startPaintTimer();
    void stopPaintTimer();
    // The core's frame at its size in the back buffer; null when the buffer cannot be made.
    cairo_surface_t* renderFrame();
    void stopWatchingChooser();
    void answerPaste(std::optional<std::u16string> text);

    Steinberg::IPtr<Steinberg::Vst::EditController> controller_;
    ClosedFunction closed_;
    std::unique_ptr<glass::Fonts> fonts_;
    std::unique_ptr<EditorCore> core_;
    glass::CairoBackBuffer backBuffer_;
    std::unique_ptr<ControllerParameters> parameters_;
    std::unique_ptr<EditorInput> input_; // after core_: it writes to the core until it goes
    std::unique_ptr<platform::X11Window> window_;
    std::unique_ptr<platform::X11Clipboard> clipboard_;
    ChooserTarget chooserTarget_;
    RunLoopHandler* chooserHandler_ = nullptr;
    std::unique_ptr<WindowEventRouter> events_; // X events, once translated, go through it
    // Where each passed-on key's press went, by X key code: its release follows it there.
    std::array<std::uint32_t, 256> keyTargets_{};
    Steinberg::IPtr<Steinberg::Linux::IRunLoop> runLoop_;
    RunLoopHandler* handler_ = nullptr;
    bool dirty_ = false;
    PaintTarget paintTarget_;
    RunLoopHandler* paintHandler_ = nullptr;
    bool hostReportsReadable_ = false; // the host's run loop has told us of X input at least once
    int ticksSinceRead_ = 0;
    static constexpr int ticksBetweenReads = 10;
    // Rows painted since the window last took a frame, [top, bottom): the rest still matches it.
    int unsentTop_ = 0;
    int unsentBottom_ = 0;
    std::uint64_t lastPaintAt_ = 0; // clock milliseconds
    bool paintedOnce_ = false;
    bool offscreenStep_ = false;  // a snapshot's timer step counts as on screen
    ClipboardText clipboardDone_; // the paste waiting for the clipboard's answer
    // Last: it unwatches its pipe through the run loop while it goes.
    platform::ProcessFileChooser chooser_{this};
};

} // namespace olventra::vst3
