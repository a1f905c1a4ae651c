// EditorInput's construction, what it shows and passes on, and the window's focus; the pointer
// and menus are routed in editor_input_pointer.cpp, the keys in editor_input_keys.cpp.
#include "editor/input/editor_input.h"

#include "editor/editor_core.h"
#include "editor/layout/layout.h"

namespace olventra::vst3 {

EditorInput::EditorInput(EditorCore& core, ParameterAccess& parameters, InputServices& services,
                         PresetServices& presetServices)
    : core_(core), services_(services), history_(parameters, core.slots), dials_(history_),
      panel_(std::make_unique<PresetPanel>(core, history_, presetServices, static_cast<PresetPanelHost&>(*this)))
{
    view_.history = &history_;
    core_.showInput(view_);
}

EditorInput::~EditorInput()
{
    // The destructor's body runs before the members are destroyed, so the core is told while view_
    // and history_ still exist.
    core_.hideInput();
}

float EditorInput::designX(std::int32_t x) const
{
    // Scales by design width over current width: in a window twice as wide as the design, pixel
    // 200 becomes 100.
    return static_cast<float>(static_cast<double>(x) * editor::designWidth / core_.sizeState().width);
}

float EditorInput::designY(std::int32_t y) const
{
    return static_cast<float>(static_cast<double>(y) * editor::designHeight / core_.sizeState().height);
}

void EditorInput::publish()
{
    const DialDrag& drag = dials_.drag();
    // Compares with the last published drag, so the start time is taken once, on the first publish
    // that sees the new drag. It has to run before dragParam is overwritten below.
    if (drag.active() && view_.dragParam != drag.param())
        view_.dragStartTime = core_.clockNow();
    view_.dragParam = drag.active() ? drag.param() : -1;
    view_.dragStartValue = drag.startValue();
    view_.numericMode = entry_.open();
    view_.numericText = entry_.text();
    view_.numericSelected = entry_.selected();
    view_.heldKeys = held_.bits();
    core_.invalidate();
}

void EditorInput::setStatus(std::string_view text)
{
    // An empty text leaves the status as it is; clearing it takes a direct call to
    // core_.setStatus.
    if (!text.empty())
        core_.setStatus(text);
}

void EditorInput::endDrag()
{
    dials_.drag().end();
    core_.endResize();
}

void EditorInput::passOn(const KeyInput& key, bool repeat)
{
    // The press is recorded as sent only when the host's window took it, so a failed send is not
    // marked as delivered.
    if (forwarded_.press(key.native, repeat) && services_.passKeyToHost(key.native, true))
        forwarded_.pressSent(key.native);
}

void EditorInput::releasePassedKeys()
{
    for (const NativeKey& pressed : forwarded_.releaseAll())
        services_.passKeyToHost(pressed, false);
}

// Requests of the preset panel ------------------------------------------------------------

void EditorInput::focusControl(int control)
{
    view_.focus = control;
}

void EditorInput::closeHelp()
{
    view_.helpOpen = false;
}

void EditorInput::closeMenuForPanel()
{
    view_.menuFor = -1;
    view_.numericMode = false;
}
// Focus and closing --------------------------------------------------------------------------

void EditorInput::focusIn()
{
    windowFocused_ = true;
}

void EditorInput::focusOut()
{
    windowFocused_ = false;
    held_.clear();
    panel_->focusLost();
    view_.focus = editor::noControl;
    closeMenu();
    endDrag();
    releasePassedKeys();
    // Comes last because it copies the drag, entry and held-key state that the calls above have
    // just changed.
    publish();
}

void EditorInput::focusMovedWithinHost()
{
    // Unlike focusOut, leaves the menu, the drag and the panel alone; only the key state is
    // dropped.
    windowFocused_ = false;
    held_.clear();
    releasePassedKeys();
    publish();
}

void EditorInput::close()
{
    held_.clear();
    releasePassedKeys();
    closeMenu();
    endDrag();
    panel_->close();
    publish();
}

void EditorInput::beforePaint()
{
    panel_->check();
}

} // namespace olventra::vst3
