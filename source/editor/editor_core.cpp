/*
 * Keeps the editor's state between frames and decides when a new one is needed. The timer step
 * polls the processor for telemetry, drops stale packets, watches the animations and compares the
 * controller's values with those last shown; hover, resize and feedback calls change the same
 * state in between. Focus, drags and presets are read through two pointers, which lead to the
 * core's own idle views until an owner hands over its own. A size request changes nothing here
 * until setSize() reports the new size.
 */
#include "editor/editor_core.h"

#include "editor/layout/size_rules.h"
#include "editor/paint/value_text.h"
#include "editor/user_texts.h"
#include "platform/monotonic_clock.h"
#include "presets/factory_presets.h"
#include "presets/preset_apply.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

#include <cstring>

namespace olventra::vst3 {

namespace {

constexpr std::uint64_t tipDelayMs = 375;
constexpr std::int64_t packetMaxAgeMs = 1300;
// A pulse that has run this long counts as finished for the next click's feedback.
constexpr std::uint64_t pulseOverMs = 674;

// Zero or negative readings become 0, since a negative one cast to unsigned would be a huge time.
std::uint64_t monotonicNow()
{
    const std::int64_t ms = platform::monotonicMilliseconds();
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

} // namespace

EditorCore::EditorCore(Steinberg::Vst::EditController* controller, Slots& slotsOfController, PollFunction poll,
                       WindowServices& window, const glass::Fonts* fonts, Clock clock)
    : slots(slotsOfController), controller_(controller), poll_(poll), window_(window), fonts_(fonts),
      clock_(clock ? std::move(clock) : Clock{&monotonicNow}), logo_(brand::openLogo())
{
    PresetView& factory = factoryPresets_;
    factory.presets.reserve(presets::factoryPresetCount);
    for (const presets::FactoryPreset& preset : presets::factoryPresets)
        factory.presets.push_back(preset.values);
    // The baseline tick() compares the controller's values with.
    shown_ = currentSettings();
    // The preset panel, which loads the user presets, takes this over.
    factory.presetIndex = presets::presetHolding(shown_, factory.presets);
    // The index is negative when no factory preset holds the current values; the check keeps it
    // from being cast to a huge subscript, and the defaults serve as reference instead.
    factory.presetReference =
        factory.presetIndex >= 0
            ? presets::appliedSettings(factory.presets[static_cast<std::size_t>(factory.presetIndex)])
            : defaultSettings;
}

EditorCore::~EditorCore() = default;

std::uint64_t EditorCore::now() const
{
    return clock_();
}

Settings EditorCore::currentSettings() const
{
    Settings values{};
    for (int id = 0; id < parameterCount; ++id)
        values[static_cast<std::size_t>(id)] =
            controller_->getParamNormalized(static_cast<Steinberg::Vst::ParamID>(id));
    return values;
}

// Clears the bytes as well as the flag, so no old reading stays behind; the zeroed sequence is
// itself one that tick() rejects.
void EditorCore::dropPacket()
{
    telemetry_.packetValid = false;
    std::memset(static_cast<void*>(&telemetry_.packet), 0, sizeof telemetry_.packet);
}

void EditorCore::snapEffects(std::uint64_t time)
{
    Animations& a = animations_;
    for (int cell = 0; cell < static_cast<int>(a.cellFx.size()); ++cell)
        a.cellFx[static_cast<std::size_t>(cell)].snap(cell == hover_.hovered, time);
    a.advancedFx.snap(input_->advancedOpen, time);
    a.cancelFx.snap(presets_->saveOpen && presets_->cancelHovered, time);
}

void EditorCore::tick()
{
    // Nobody is watching: tell the processor once, then stay quiet.
    if (!window_.visible()) {
        // The flag falls before the poll, so later hidden ticks return without polling. Whatever
        // the poll wrote is dropped, and the graph doesn't resume from old data.
        if (telemetry_.interested) {
            telemetry_.interested = false;
            if (poll_(controller_, false, telemetry_.packet))
                markFrame();
            dropPacket();
        }
        return;
    }

    // Remembered before it is overwritten: a change from false to true means the editor has just
    // come into view and needs a whole frame, not just the graph.
    const bool wasInterested = telemetry_.interested;
    telemetry_.interested = true;
    if (poll_(controller_, true, telemetry_.packet)) {
        telemetry_.packetValid = true;
        markGraph();
    }

    // Read after the poll: its answer can carry a packet stamped while the request was on its
    // way, which is fresh, not from the future.
    const std::uint64_t time = now();
    // Runs on every visible tick, not only after a new packet, so a kept packet ages out when the
    // processor goes quiet. At time 5000 a stamp of 3700 is 1300 ms old and stays; 3699 is
    // dropped.
    if (telemetry_.packetValid) {
        const auto stamp = telemetry_.packet.stamp;
        const auto current = static_cast<std::int64_t>(time);
        const bool malformed = telemetry_.packet.sequence == 0 || telemetry_.packet.keyed > 1 ||
                               telemetry_.packet.engaged > 1 || telemetry_.packet.idle > 1;
        if (malformed || stamp > current || current - stamp > packetMaxAgeMs) {
            dropPacket();
            markGraph();
        }
    }

    if (!wasInterested)
        markFrame();

    const bool animations = window_.animationsOn();
    if (animations != animations_.animationsOn) {
        animations_.animationsOn = animations;
        snapEffects(time);
        markFrame();
    }

    // A parameter drag counts as movement for as long as it lasts. Cancel's highlight counts only
    // while its dialog is open.
    bool live = false;
    if (animations) {
        if (input_->dragParam >= 0)
            live = true;
        else if (animations_.advancedFx.live(time))
            live = true;
        else if (presets_->saveOpen && animations_.cancelFx.live(time))
            live = true;
        else
            for (const Effect& effect : animations_.cellFx)
                live = live || effect.live(time);
    }

    // The previous tick's flag buys one more frame after movement stops, so the resting state gets
    // painted. Comparing values catches changes that didn't come through the editor, such as host
    // automation.
    if (live || animations_.animating || currentSettings() != shown_)
        markFrame();
    animations_.animating = live;

    // The first time comparison keeps the unsigned subtraction from wrapping. With a start of 1000
    // the tip is still held back at 1375 and shows from 1376, on the next tick.
    if (hover_.hovered >= 0 && !hover_.tipShown && time > hover_.hoverStartTime &&
        time - hover_.hoverStartTime > tipDelayMs) {
        hover_.tipShown = true;
        markFrame();
    }
}

void EditorCore::hover(int id)
{
    // Movement inside one control must not restart the tip's delay or clear the status message.
    if (id == hover_.hovered)
        return;
    const std::uint64_t time = now();
    const bool animations = window_.animationsOn();
    if (editor::isCell(hover_.hovered))
        animations_.cellFx[static_cast<std::size_t>(hover_.hovered)].set(false, time, animations);
    hover_.hovered = id;
    if (editor::isCell(id))
        animations_.cellFx[static_cast<std::size_t>(id)].set(true, time, animations);
    if (animations)
        animations_.animating = true;
    hover_.hoverStartTime = time;
    hover_.tipShown = false;
    status_.clear();
    markFrame();
}

// Scales window pixels to design units, in double until the final cast. In a window 560 pixels
// wide, half the design's 1120, x = 100 becomes 200. The open advanced row is passed along because
// it affects what is hit.
int EditorCore::hitPixel(std::int32_t x, std::int32_t y) const
{
    const float designX = static_cast<float>(static_cast<double>(x) * editor::designWidth / size_.width);
    const float designY = static_cast<float>(static_cast<double>(y) * editor::designHeight / size_.height);
    return editor::hit(designX, designY, input_->advancedOpen);
}

void EditorCore::beginResize(std::int32_t screenX, std::int32_t screenY)
{
    size_.resizing = true;
    size_.resizeOrigin = {screenX, screenY};
    size_.resizeStartWidth = size_.resizeRequested = size_.width;
}

void EditorCore::dragResize(std::int32_t screenX, std::int32_t screenY)
{
    if (!size_.resizing)
        return;
    // Measured from where the drag began and the width it had then, not from the current width, so
    // sizes granted during the drag don't feed back into the next one.
    const std::int32_t wanted =
        editor::gripWidth(size_.resizeStartWidth, screenX - size_.resizeOrigin[0], screenY - size_.resizeOrigin[1]);
    if (wanted == size_.resizeRequested)
        return;
    // Remembering the last wanted width keeps pointer moves that lead to the same width from
    // repeating the request.
    size_.resizeRequested = wanted;
    if (!window_.hasFrame())
        return;
    const std::int32_t wantedHeight = editor::heightFor(wanted);
    if (wanted == size_.width && wantedHeight == size_.height)
        return;
    window_.requestResize(wanted, wantedHeight);
}

void EditorCore::endResize()
{
    size_.resizing = false;
}

void EditorCore::resetSize()
{
    // Ends the drag first, or the next pointer move would ask for a dragged width again.
    endResize();
    if (window_.hasFrame() &&
        (size_.width != editor::maximumWidth || size_.height != editor::heightFor(editor::maximumWidth)))
        window_.requestResize(editor::maximumWidth, editor::heightFor(editor::maximumWidth));
}

void EditorCore::setSize(std::int32_t newWidth, std::int32_t newHeight)
{
    if (newWidth == size_.width && newHeight == size_.height)
        return;
    size_.width = newWidth;
    size_.height = newHeight;
    // Both caches hold pictures drawn for the old pixel size. The early return above keeps them
    // when the size is unchanged.
    dialCache_.clear();
    graphBackdrop_.clear();
    markFrame();
}

void EditorCore::withdrawInterest()
{
    // Does nothing if tick() has already withdrawn while hidden, so the processor is told once.
    if (!telemetry_.interested)
        return;
    telemetry_.interested = false;
    poll_(controller_, false, telemetry_.packet);
}

// The message outranks hints and tips in statusText() until the pointer moves to another control.
// No frame is marked here.
void EditorCore::setStatus(std::string_view message)
{
    status_.assign(message);
}

void EditorCore::pulseCell(int cell)
{
    if (!editor::isCell(cell) || cell == editor::nameCell)
        return;
    Effect& fx = animations_.cellFx[static_cast<std::size_t>(cell)];
    const std::uint64_t time = now();
    const bool hovered = hover_.hovered == cell;
    // Without animations there is no blink: the cell goes straight to its hover state.
    if (!animations_.animationsOn) {
        fx.snap(hovered, time);
        return;
    }
    const bool pulseOver = fx.pulse && time - fx.start > pulseOverMs;
    // The blink starts from the brightness shown now, so a cell still fading from a hover doesn't
    // jump.
    if (!hovered) {
        // Keyboard activation: a blink that fades out, unless one is still running.
        if (!fx.pulse || pulseOver) {
            fx.from = fx.value(time);
            fx.to = 0.0f;
            fx.pulse = true;
            fx.start = time;
        }
    } else {
        // A steady cell, or one whose pulse is over, restarts from 0 so that a click shows even
        // when it was already lit. A running pulse or a falling fade climbs from its present value
        // instead. With a pulse begun at 1000, a click at 1300 climbs from there, while one at
        // 1700 starts from 0. A hover fade already rising is left to finish.
        const bool resting = !fx.pulse && !fx.live(time);
        const bool falling = !fx.pulse && fx.to < fx.from;
        if (pulseOver || resting) {
            fx.from = 0.0f;
            fx.to = 1.0f;
            fx.start = time;
        } else if (fx.pulse || falling) {
            fx.from = fx.value(time);
            fx.to = 1.0f;
            fx.start = time;
        }
        fx.pulse = false;
    }
    // Makes the next tick mark a frame, which this method doesn't do itself.
    animations_.animating = true;
}

// Goes by the animation setting tick() last stored, whereas hover() asks the window afresh.
void EditorCore::revealAdvanced(bool open)
{
    animations_.advancedFx.set(open, now(), animations_.animationsOn);
}

void EditorCore::highlightCancel(bool over)
{
    animations_.cancelFx.set(over, now(), animations_.animationsOn);
}

void EditorCore::snapCancel(bool over)
{
    animations_.cancelFx.snap(over, now());
}

int EditorCore::shownPreset() const
{
    return shownPreset(currentSettings());
}

int EditorCore::shownPreset(const Settings& settings) const
{
    // Compared with the values the preset was applied with, not its stored ones: a stored off-grid
    // switch or Key Low Cut value is snapped when applied and must not read as an edit.
    const PresetView& view = *presets_;
    // The size is cast to int because a -1 index compared with an unsigned size would turn huge. A
    // negative index skips the value comparison and is returned as it is.
    if (view.presetIndex >= static_cast<int>(view.presets.size()) ||
        (view.presetIndex >= 0 && !presets::sameInSinglePrecision(settings, view.presetReference)))
        return -1;
    return view.presetIndex;
}

std::string EditorCore::nameFor(int id) const
{
    if (id < 0)
        return std::string(texts::editedPresetName);
    if (id < static_cast<int>(presets::factoryPresetCount))
        return editor::utf8(presets::factoryPresets[static_cast<std::size_t>(id)].name);
    // Ids count the factory presets first, then the user's: with 10 factory presets, id 12 would
    // be userNames[2]. An id past the end gives an empty name.
    const auto user = static_cast<std::size_t>(id) - presets::factoryPresetCount;
    return user < presets_->userNames.size() ? presets_->userNames[user] : std::string{};
}

std::string EditorCore::statusText() const
{
    // The order is the priority: the core's own message, the open browser's hints, the hovered
    // control's tip, then the focused control's text.
    if (!status_.empty())
        return status_;
    const bool browserTexts = input_->focus == editor::browseCell && presets_->browserOpen;
    if (browserTexts)
        return std::string(presets_->searchFocused ? texts::browserSearchHint : texts::browserHint);
    // A hovered control that is neither cell nor dial has no tip and falls through to the focus
    // texts.
    if (hover_.tipShown && hover_.hovered >= 0) {
        if (editor::isCell(hover_.hovered))
            return std::string(texts::cellTips[static_cast<std::size_t>(hover_.hovered)]);
        if (editor::isDial(hover_.hovered))
            return std::string(texts::parameterTips[static_cast<std::size_t>(hover_.hovered - editor::firstDial)]);
    }
    if (input_->focus < 0)
        return std::string(texts::idleHint);
    if (input_->focus == editor::graphControl)
        return std::string(texts::graphFocusHint);
    if (editor::isCell(input_->focus))
        return std::string(texts::cellTips[static_cast<std::size_t>(input_->focus)]);
    if (editor::isDial(input_->focus))
        return std::string(texts::parameterTips[static_cast<std::size_t>(input_->focus - editor::firstDial)]);
    return {};
}

} // namespace olventra::vst3
