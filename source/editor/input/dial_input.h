#pragma once

#include "editor/input/dial_drag.h"
#include "editor/state/edit_history.h"

namespace olventra::vst3 {

// What the pointer, the wheel and the keys do to a dial: each action is either one whole host
// gesture with one history record, or the start of a drag (see DialDrag).
class DialInput
{
public:
    explicit DialInput(EditHistory& history) : history_(history), drag_(history) {}

    // Button press on the dial of `param`; y in window pixels. A double-click resets to the
    // default, a single press toggles External Key and Style and starts a drag on the others.
    void press(int param, int pointerY, bool doubleClick);
    // One wheel event (120 per notch); a delta of 0 does nothing.
    void wheel(int param, double delta);
    // Left/Down (-1) and Right/Up (+1) on a focused dial; `fine` with Shift.
    void arrow(int param, int direction, bool fine);
    void resetToDefault(int param);
    // External Key, Style ("Switch ..." menu rows) and the power cell (Bypass).
    void toggle(int param);

    EditHistory& history() { return history_; }
    DialDrag& drag() { return drag_; }
    const DialDrag& drag() const { return drag_; }

private:
    double current(int param) const;

    EditHistory& history_;
    DialDrag drag_;
};

} // namespace olventra::vst3
