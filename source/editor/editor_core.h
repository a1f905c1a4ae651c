#pragma once

#include "editor/input/input_view.h"
#include "editor/layout/layout.h"
#include "editor/paint/graph_plot.h"
#include "editor/presets/preset_view.h"
#include "editor/state/edit_history.h"
#include "editor/state/effect.h"
#include "glass/canvas.h"
#include "glass/dial_cache.h"
#include "glass/geometry.h"
#include "glass/text.h"
#include "params/settings.h"
#include "params/state_stream.h"
#include "telemetry/packet.h"

#include "glass/brand.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Steinberg::Vst {
class EditController;
}

namespace olventra::vst3 {

// What the editor needs from the window it lives in. The X11 view supplies the real window;
// tests and the snapshot tool supply their own.
class WindowServices
{
public:
    virtual ~WindowServices() = default;
    // Mapped and viewable on screen (not hidden, not minimized).
    virtual bool visible() = 0;
    // The desktop's animation setting.
    virtual bool animationsOn() = 0;
    // Something changed: paint a new frame soon.
    virtual void invalidate() = 0;
    // The host gave us a frame to ask for size changes; requestResize asks it.
    virtual bool hasFrame() = 0;
    virtual void requestResize(std::int32_t width, std::int32_t height) = 0;
};

// Everything the user sees and touches, without any window: state, the timer step, hover and
// tips, the grip's size requests, and painting onto a glass::Canvas. The view (editor.h) puts it into an
// X window; tests and the snapshot command drive it directly.
class EditorCore
{
public:
    using Effect = editor::Effect;
    using PollFunction = bool (*)(Steinberg::Vst::EditController*, bool interest, visual::Packet&);
    using Clock = std::function<std::uint64_t()>;

    // `controller` must outlive the core; `fonts` may be null (no text is drawn).
    EditorCore(Steinberg::Vst::EditController* controller, Slots& slots, PollFunction poll, WindowServices& window,
               const glass::Fonts* fonts, Clock clock = {});
    ~EditorCore();
    EditorCore(const EditorCore&) = delete;
    EditorCore& operator=(const EditorCore&) = delete;

    // The 33 ms timer step.
    void tick();

    // Makes `id` the hovered control: header highlights fade, the tip waits 375 ms.
    void hover(int id);

    // Pointer over the window at pixel (x, y); -1 leaves.
    int hitPixel(std::int32_t x, std::int32_t y) const;

    // Corner grip, in screen pixels.
    void beginResize(std::int32_t screenX, std::int32_t screenY);
    void dragResize(std::int32_t screenX, std::int32_t screenY);
    void endResize();
    void resetSize(); // double-click on the grip

    // The window was resized to an allowed size (the caller checked the rule).
    void setSize(std::int32_t width, std::int32_t height);

    // Withdraws telemetry interest if announced (the window is going away).
    void withdrawInterest();

    // Paints a whole frame onto `canvas`, a fresh canvas over a target of the window's size in
    // pixels (sizeState()), such as the view's back buffer; its transform is left scaled to design
    // units. The dial and graph pictures kept between frames belong to that one target. Painting
    // reads the controller's values.
    // `keptLastFrame`: the target still holds the last frame this core painted there, whole. When
    // only the telemetry changed since then, just the band the graph lies in is painted again (the
    // same drawing under a clip, so its pixels are those of a whole frame), and the rest is kept.
    void paint(glass::Canvas& canvas, bool keptLastFrame = false);

    // Draws a frame in design units onto `canvas`, whose transform already maps 1120 × 680 units
    // onto the target.
    void paintFrame(glass::Canvas& canvas);

    // Asks for a new frame soon.
    void invalidate() { markFrame(); }
    // The host gave a frame, so the grip may ask for sizes.
    bool canResize() const { return window_.hasFrame(); }
    // The tick clock, in milliseconds.
    std::uint64_t clockNow() const { return now(); }

    // The status line's text as it is now.
    std::string statusText() const;

    // The editor's clock, in milliseconds (the animations' time base).
    std::uint64_t timeNow() const { return now(); }
    // Something changed: paint a new frame soon.
    void repaint() { markFrame(); }

    Settings currentSettings() const;

    // What the core itself keeps; the rest of the editor reads it through these.
    struct Telemetry {
        visual::Packet packet{};
        bool packetValid = false;
        bool interested = false; // the processor was told someone is watching
    };
    struct HoverState {
        int hovered = editor::noControl;
        std::uint64_t hoverStartTime = 0;
        bool tipShown = false;
    };
    // The window's size and the corner grip's drag, in pixels.
    struct SizeState {
        std::int32_t width = 1120;
        std::int32_t height = 680;
        bool resizing = false;
        std::array<std::int32_t, 2> resizeOrigin{};
        std::int32_t resizeStartWidth = 1120;
        std::int32_t resizeRequested = 1120;
    };
    struct Animations {
        bool animationsOn = true;
        bool animating = false; // something moved on the last tick
        std::array<Effect, 8> cellFx{};
        Effect advancedFx{};
        Effect cancelFx{};
    };

    const Telemetry& telemetry() const { return telemetry_; }
    const HoverState& hoverState() const { return hover_; }
    const SizeState& sizeState() const { return size_; }
    const Animations& animations() const { return animations_; }
    // The status line's own message (empty: the hints and tips show).
    const std::string& status() const { return status_; }
    void setStatus(std::string_view message);

    // Feedback on a header cell that was activated: it lights while hovered, else blinks.
    void pulseCell(int cell);
    // The advanced row opens or closes.
    void revealAdvanced(bool open);
    // The save dialog's Cancel button: lit while hovered, or put out at once.
    void highlightCancel(bool over);
    void snapCancel(bool over);
    // Every highlight and reveal jumps to where the state puts it, as when the animation setting
    // changes (a state set up without its transitions, as benchmarks do).
    void settleAnimations() { snapEffects(now()); }

    // What the input and the preset panel show; each owner hands over its own and hides it again
    // before it goes. Without them the core paints an idle editor on the factory presets.
    void showInput(const InputView& view) { input_ = &view; }
    void showPresets(const PresetView& view) { presets_ = &view; }
    void hideInput() { input_ = &idleInput_; }
    void hidePresets() { presets_ = &factoryPresets_; }
    const InputView& inputView() const { return *input_; }
    const PresetView& presetView() const { return *presets_; }
    // The preset the header names: the current one, or -1 ("EDITED") once the values differ from
    // the ones it was applied or saved with.
    int shownPreset() const;

    Slots& slots;

    // The preset's display name: "EDITED" for -1.
    std::string nameFor(int id) const;

    // Frames painted so far (tests, the idle benchmark).
    std::uint64_t framesPainted() const { return framesPainted_; }
    // Of those, the frames that repainted the graph's band alone.
    std::uint64_t graphFramesPainted() const { return graphFramesPainted_; }
    // The device rows the last paint drew, [top, bottom): every row for a whole frame, the
    // graph's band for a graph-only one. The rest of the picture holds the frame before.
    struct Rows {
        int top = 0;
        int bottom = 0;
    };
    Rows paintedRows() const { return paintedRows_; }

private:
    std::uint64_t now() const;
    // Anything may have changed: the next frame is whole.
    void markFrame()
    {
        frameChanged_ = true;
        window_.invalidate();
    }
    // Only the telemetry changed.
    void markGraph()
    {
        graphChanged_ = true;
        window_.invalidate();
    }
    void dropPacket();
    void snapEffects(std::uint64_t now);

    // Painting, in design units.
    void chrome(glass::Canvas& canvas, const Settings& settings, std::uint64_t now);
    void panels(glass::Canvas& canvas, const Settings& settings, std::uint64_t now);
    void advancedRow(glass::Canvas& canvas, const Settings& settings, std::uint64_t now, bool tinted);
    void drawKnob(glass::Canvas& canvas, int param, int slot, float top, float cellWidth, const Settings& settings,
                  std::uint64_t now, bool tinted);
    void helpOverlay(glass::Canvas& canvas);
    void browser(glass::Canvas& canvas);
    void menu(glass::Canvas& canvas);
    void saveDialog(glass::Canvas& canvas, std::uint64_t now);
    void focusRing(glass::Canvas& canvas);
    int shownPreset(const Settings& settings) const;
    void fx(glass::Canvas& canvas, glass::RectF rect, const Effect& effect, std::uint64_t now);
    void text(glass::Canvas& canvas, const std::string& utf8, glass::RectF box, float size, glass::Color colour,
              bool centred, bool bold) const;

    Steinberg::Vst::EditController* controller_;
    PollFunction poll_;
    WindowServices& window_;
    const glass::Fonts* fonts_;
    Clock clock_;
    brand::Picture logo_;
    glass::DialCache dialCache_;    // resting dials, per back buffer
    graph::Backdrop graphBackdrop_; // the graph's unchanging layer, per back buffer
    std::uint64_t framesPainted_ = 0;
    std::uint64_t graphFramesPainted_ = 0;
    bool frameChanged_ = true;
    bool graphChanged_ = false;
    Rows paintedRows_;
    // While a graph-only frame paints: the band in design units, widened by what antialiasing
    // spreads; what lies wholly outside it would draw nothing and is skipped.
    float bandTop_ = 0.0f;
    float bandBottom_ = 0.0f;
    bool banded_ = false;
    bool inBand(float top, float bottom) const { return !banded_ || (bottom > bandTop_ && top < bandBottom_); }
    std::int32_t paintedWidth_ = 0; // the size of the last frame painted, 0 before the first
    std::int32_t paintedHeight_ = 0;

    Telemetry telemetry_;
    HoverState hover_;
    SizeState size_;
    Animations animations_;
    std::string status_;
    Settings shown_{}; // the values of the last frame
    const InputView idleInput_{};
    PresetView factoryPresets_;
    const InputView* input_ = &idleInput_;
    const PresetView* presets_ = &factoryPresets_;
};

} // namespace olventra::vst3
