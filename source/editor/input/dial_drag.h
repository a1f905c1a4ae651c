#pragma once

#include "editor/state/edit_history.h"

namespace olventra::vst3 {

// A dial drag from the press to its end: one host gesture and, when it changed anything, one
// history record. Whatever ends it (release, lost grab, a menu opening, the editor closing, or
// another edit of the same parameter, see EditHistory::parameters) ends the history's drag, so
// every beginEdit gets exactly one endEdit.
class DialDrag
{
public:
    explicit DialDrag(EditHistory& history) : history_(history) {}

    // Press on a dial that turns (not External Key or Style): opens the host gesture.
    // A drag already in progress is ended first.
    void begin(int param, int pointerY);
    // Pointer motion, y in window pixels; nothing once the drag has ended.
    void move(int pointerY);
    // Closes the gesture and records it; false when no drag was in progress.
    bool end();

    bool active() const { return history_.dragParam() >= 0; }
    int param() const { return history_.dragParam(); }
    double startValue() const { return history_.dragStartValue(); }

private:
    EditHistory& history_;
    int startY_ = 0;
    double startDial_ = 0.0;
};

} // namespace olventra::vst3
