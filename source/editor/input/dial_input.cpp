/*
 * Turns presses, wheel events and arrow keys into edits of one parameter. Each action drops an
 * index outside 0 to parameterCount - 1, then hands one new value to the history's changeOnce or,
 * for a press on a turning dial, starts the drag.
 */
#include "editor/input/dial_input.h"

#include "editor/layout/dial_math.h"

namespace olventra::vst3 {

double DialInput::current(int param) const
{
    return history_.parameters().getParamNormalized(param);
}

void DialInput::press(int param, int pointerY, bool doubleClick)
{
    if (param < 0 || param >= parameterCount) {
        return;
    }
    // Tested before the toggle case, so a double-click on a switch sets its default instead of
    // flipping it.
    if (doubleClick) {
        resetToDefault(param);
    } else if (isToggleDial(param)) {
        toggle(param);
    } else {
        drag_.begin(param, pointerY);
    }
}

void DialInput::wheel(int param, double delta)
{
    if (param < 0 || param >= parameterCount) {
        return;
    }
    // An empty result means no edit, so changeOnce is not called.
    if (const auto value = wheelValue(param, current(param), delta)) {
        history_.changeOnce(param, *value);
    }
}

void DialInput::arrow(int param, int direction, bool fine)
{
    if (param < 0 || param >= parameterCount || direction == 0) {
        return;
    }
    history_.changeOnce(param, arrowValue(param, current(param), direction, fine));
}

void DialInput::resetToDefault(int param)
{
    if (param >= 0 && param < parameterCount) {
        history_.changeOnce(param, defaultValue(param));
    }
}

void DialInput::toggle(int param)
{
    if (param < 0 || param >= parameterCount) {
        return;
    }
    // A value exactly at the switch point reads as on, so the toggle turns it off.
    history_.changeOnce(param, current(param) < 0.5 ? 1.0 : 0.0);
}

} // namespace olventra::vst3
