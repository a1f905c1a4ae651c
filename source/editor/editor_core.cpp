#include "editor/editor_core.h"

#include "editor/size_rules.h"
#include "editor/user_texts.h"
#include "editor/value_text.h"
#include "platform/monotonic_clock.h"
#include "presets/factory_presets.h"
#include "presets/preset_apply.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

#include <cstring>

namespace olventra::vst3 {

namespace {

constexpr std::uint64_t tipDelayMs = 375;
constexpr std::int64_t packetMaxAgeMs = 1300;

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
    presets.reserve(presets::factoryPresetCount);
    for (const presets::FactoryPreset& preset : presets::factoryPresets)
        presets.push_back(preset.values);
    shown = currentSettings();
    // The preset panel, which loads the user presets, takes this over.
    presetIndex = presets::presetHolding(shown, presets);
    presetReference =
        presetIndex >= 0 ? presets::appliedSettings(presets[static_cast<std::size_t>(presetIndex)]) : defaultSettings;
}

EditorCore::~EditorCore()
{
    if (backBuffer_ != nullptr)
        cairo_surface_destroy(backBuffer_);
}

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

void EditorCore::dropPacket()
{
    packetValid = false;
    std::memset(static_cast<void*>(&packet), 0, sizeof packet);
}

void EditorCore::snapEffects(std::uint64_t time)
{
    for (int cell = 0; cell < static_cast<int>(cellFx.size()); ++cell)
        cellFx[static_cast<std::size_t>(cell)].snap(cell == hovered, time);
    advancedFx.snap(advancedOpen, time);
    cancelFx.snap(saveOpen && cancelHovered, time);
}

void EditorCore::tick()
{
    // Nobody is watching: tell the processor once, then stay quiet.
    if (!window_.visible()) {
        if (interested) {
            interested = false;
            if (poll_(controller_, false, packet))
                window_.invalidate();
            dropPacket();
        }
        return;
    }

    const bool wasInterested = interested;
    interested = true;
    if (poll_(controller_, true, packet)) {
        packetValid = true;
        window_.invalidate();
    }

    // Read after the poll: its answer can carry a packet stamped while the request was on its
    // way, which is fresh, not from the future.
    const std::uint64_t time = now();
    if (packetValid) {
        const auto stamp = packet.stamp;
        const auto current = static_cast<std::int64_t>(time);
        const bool malformed = packet.sequence == 0 || packet.keyed > 1 || packet.engaged > 1 || packet.idle > 1;
        if (malformed || stamp > current || current - stamp > packetMaxAgeMs) {
            dropPacket();
            window_.invalidate();
        }
    }

    if (!wasInterested)
        window_.invalidate();

    const bool animations = window_.animationsOn();
    if (animations != animationsOn) {
        animationsOn = animations;
        snapEffects(time);
        window_.invalidate();
    }

    bool live = false;
    if (animations) {
        if (dragParam >= 0)
            live = true;
        else if (advancedFx.live(time))
            live = true;
        else if (saveOpen && cancelFx.live(time))
            live = true;
        else
            for (const Effect& effect : cellFx)
                live = live || effect.live(time);
    }

    if (live || animating || currentSettings() != shown)
        window_.invalidate();
    animating = live;

    if (hovered >= 0 && !tipShown && time > hoverStartTime && time - hoverStartTime > tipDelayMs) {
        tipShown = true;
        window_.invalidate();
    }
}

void EditorCore::hover(int id)
{
    if (id == hovered)
        return;
    const std::uint64_t time = now();
    const bool animations = window_.animationsOn();
    if (editor::isCell(hovered))
        cellFx[static_cast<std::size_t>(hovered)].set(false, time, animations);
    hovered = id;
    if (editor::isCell(id))
        cellFx[static_cast<std::size_t>(id)].set(true, time, animations);
    if (animations)
        animating = true;
    hoverStartTime = time;
    tipShown = false;
    status.clear();
    window_.invalidate();
}

int EditorCore::hitPixel(std::int32_t x, std::int32_t y) const
{
    const float designX = static_cast<float>(static_cast<double>(x) * editor::designWidth / width);
    const float designY = static_cast<float>(static_cast<double>(y) * editor::designHeight / height);
    return editor::hit(designX, designY, advancedOpen);
}

void EditorCore::beginResize(std::int32_t screenX, std::int32_t screenY)
{
    resizing = true;
    resizeOrigin = {screenX, screenY};
    resizeStartWidth = resizeRequested = width;
}

void EditorCore::dragResize(std::int32_t screenX, std::int32_t screenY)
{
    if (!resizing)
        return;
    const std::int32_t wanted =
        editor::gripWidth(resizeStartWidth, screenX - resizeOrigin[0], screenY - resizeOrigin[1]);
    if (wanted == resizeRequested)
        return;
    resizeRequested = wanted;
    if (!window_.hasFrame())
        return;
    const std::int32_t wantedHeight = editor::heightFor(wanted);
    if (wanted == width && wantedHeight == height)
        return;
    window_.requestResize(wanted, wantedHeight);
}

void EditorCore::endResize()
{
    resizing = false;
}

void EditorCore::resetSize()
{
    endResize();
    if (window_.hasFrame() && (width != editor::maximumWidth || height != editor::heightFor(editor::maximumWidth)))
        window_.requestResize(editor::maximumWidth, editor::heightFor(editor::maximumWidth));
}

void EditorCore::setSize(std::int32_t newWidth, std::int32_t newHeight)
{
    if (newWidth == width && newHeight == height)
        return;
    width = newWidth;
    height = newHeight;
    if (backBuffer_ != nullptr) {
        cairo_surface_destroy(backBuffer_);
        backBuffer_ = nullptr;
    }
    dialCache_.clear();
    graphBackdrop_.clear();
    window_.invalidate();
}

void EditorCore::withdrawInterest()
{
    if (!interested)
        return;
    interested = false;
    poll_(controller_, false, packet);
}

std::string EditorCore::nameFor(int id) const
{
    if (id < 0)
        return std::string(texts::editedPresetName);
    if (id < static_cast<int>(presets::factoryPresetCount))
        return editor::utf8(presets::factoryPresets[static_cast<std::size_t>(id)].name);
    const auto user = static_cast<std::size_t>(id) - presets::factoryPresetCount;
    return user < userNames.size() ? userNames[user] : std::string{};
}

std::string EditorCore::statusText() const
{
    if (!status.empty())
        return status;
    const bool browserTexts = focus == 4 && browserOpen;
    if (browserTexts)
        return std::string(searchFocused ? texts::browserSearchHint : texts::browserHint);
    if (tipShown && hovered >= 0) {
        if (editor::isCell(hovered))
            return std::string(texts::cellTips[static_cast<std::size_t>(hovered)]);
        if (editor::isDial(hovered))
            return std::string(texts::parameterTips[static_cast<std::size_t>(hovered - editor::firstDial)]);
    }
    if (focus < 0)
        return std::string(texts::idleHint);
    if (focus == editor::graphControl)
        return std::string(texts::graphFocusHint);
    if (editor::isCell(focus))
        return std::string(texts::cellTips[static_cast<std::size_t>(focus)]);
    if (editor::isDial(focus))
        return std::string(texts::parameterTips[static_cast<std::size_t>(focus - editor::firstDial)]);
    return {};
}

} // namespace olventra::vst3
