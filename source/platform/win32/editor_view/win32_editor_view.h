#pragma once

#include "editor/editor_core.h"
#include "editor/editor_snapshot.h"
#include "editor/input/editor_input.h"
#include "editor/input/input_services.h"
#include "editor/input/window_event_router.h"
#include "editor/presets/preset_panel.h"
#include "editor/state/controller_parameters.h"
#include "glass/gdiplus/gdiplus_back_buffer.h"
#include "platform/win32/dialog_file_chooser.h"

#include "pluginterfaces/base/smartpointer.h"
#include "public.sdk/source/common/pluginview.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Steinberg::Vst {
class EditController;
}

namespace olventra::vst3 {

// The plug-in's view on Windows: a child window of the host's window ("HWND") that shows the
// EditorCore. Everything runs on the host's UI thread: the window procedure, a 33 ms timer
// (SetTimer) and, while frames wait for their spacing, a second one. Hosts without a window take
// whole frames through IEditorSnapshot.
class Editor final : public Steinberg::CPluginView,
                     public IEditorSnapshot,
                     private WindowServices,
                     private InputServices,
                     private PresetServices
{
public:
    using Effect = editor::Effect;
    using PollFunction = EditorCore::PollFunction;
    using ClosedFunction = void (*)(Steinberg::Vst::EditController*);

    // The private message that serves a paste from the clipboard.
    static constexpr UINT clipboardMessage = WM_APP + 408;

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
    // host, and keys are ignored here while our window has the focus: its own messages bring
    // them then (and the editor passes on those it does not use).
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                            Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API canResize() override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

    // The timer step.
    void tick();
    // Tears the window down; safe to call repeatedly.
    void close();

    EditorCore& core() { return *core_; }
    EditorInput& input() { return *input_; }
    HWND window() const { return window_; }
    // A frame waits to go out.
    bool frameDue() const { return dirty_; }

private:
    // WindowServices
    bool visible() override;
    bool animationsOn() override;
    void invalidate() override { dirty_ = true; }
    bool hasFrame() override { return plugFrame != nullptr; }
    void requestResize(std::int32_t width, std::int32_t height) override;

    // InputServices
    bool passKeyToHost(const NativeKey& key, bool press) override;
    bool hostOffersMenu() override;
    bool popupHostMenu(int param, int x, int y) override;
    void takeFocus() override;

    // PresetServices
    void requestClipboardText(ClipboardText done) override;
    platform::FileChooser& fileChooser() override { return chooser_; }

    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // One message of our window; nullopt leaves it to DefWindowProcW.
    std::optional<LRESULT> handle(UINT message, WPARAM wParam, LPARAM lParam);
    void pointerButton(PointerButton button, bool press, LPARAM lParam);
    PointerPosition pointerAt(LPARAM lParam) const;
    void key(bool press, bool systemKey, WPARAM wParam, LPARAM lParam);
    void focusLeft(HWND next);
    void releaseCapture();
    void windowDestroyed();

    // Input only marks the frame due; it is painted now when the last one went out at least
    // paintSpacingMs ago, else on the paint timer or the next tick.
    void paintIfNeeded();
    void stopPaintTimer();
    // The core's frame at its size in the back buffer; false when the buffer cannot be made.
    bool renderFrame();
    void copyFrame(HDC target);
    // Reads the clipboard for a waiting paste; a clipboard another window holds open is asked
    // again on the ticks until the wait runs out.
    void serveClipboard();
    // Delivers the file chooser's answer, if it came, and takes the keyboard focus back.
    void serveChooser();
    void answerPaste(std::optional<std::u16string> text);

    Steinberg::IPtr<Steinberg::Vst::EditController> controller_;
    ClosedFunction closed_;
    std::unique_ptr<glass::Fonts> fonts_;
    std::unique_ptr<EditorCore> core_;
    glass::GdiplusBackBuffer backBuffer_;
    std::unique_ptr<ControllerParameters> parameters_;
    std::unique_ptr<EditorInput> input_; // after core_: it writes to the core until it goes
    std::unique_ptr<WindowEventRouter> events_;
    HWND window_ = nullptr;
    HINSTANCE classInstance_ = nullptr; // the module under which we count as a class user
    bool trackingLeave_ = false;
    bool releasingCapture_ = false;
    bool paintTimer_ = false;
    // Where each passed-on key's press went, by virtual key: its release follows it there.
    std::array<HWND, 256> keyTargets_{};
    bool dirty_ = false;
    std::uint64_t lastPaintAt_ = 0; // clock milliseconds
    bool paintedOnce_ = false;
    bool offscreenStep_ = false;  // a snapshot's timer step counts as on screen
    ClipboardText clipboardDone_; // the paste waiting for the clipboard
    std::uint64_t clipboardAskedAt_ = 0;
    platform::DialogFileChooser chooser_;
};

} // namespace olventra::vst3
