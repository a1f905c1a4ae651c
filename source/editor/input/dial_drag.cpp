/*
 * Turns pointer travel into values for one dial. The press stores a start pixel and dial position,
 * and each motion computes its value from those, not from the previous motion.
 */
#include "editor/input/dial_drag.h"

#include "editor/layout/dial_math.h"

namespace olventra::vst3 {

void DialDrag::begin(int param, int pointerY)
{
    history_.beginDrag(param);
    if (!active()) {
        return;
    }
    startY_ = pointerY;
    startDial_ = dial(param, history_.dragStartValue());
}

void DialDrag::move(int pointerY)
{
    const int param = history_.dragParam();
    if (param < 0 || isToggleDial(param)) {
        return;
    }
    history_.set(param, dragValue(param, startDial_, startY_, pointerY));
}

bool DialDrag::end()
{
    return history_.endDrag();
}

} // namespace olventra::vst3
