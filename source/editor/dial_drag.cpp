#include "editor/dial_drag.h"

#include "editor/dial_math.h"

namespace olventra::vst3 {

void DialDrag::begin(int param, int pointerY)
{
    end();
    if (param < 0 || param >= parameterCount) {
        return;
    }
    ParameterAccess& parameters = history_.parameters();
    startValue_ = parameters.getParamNormalized(param);
    parameters.beginEdit(param);
    param_ = param;
    startY_ = pointerY;
    startDial_ = dial(param, startValue_);
}

void DialDrag::move(int pointerY)
{
    if (!active() || isToggleDial(param_)) {
        return;
    }
    history_.set(param_, dragValue(param_, startDial_, startY_, pointerY));
}

bool DialDrag::end()
{
    if (!active()) {
        return false;
    }
    const int param = param_;
    param_ = -1;
    history_.parameters().endEdit(param);
    history_.recordParam(param, startValue_);
    return true;
}

} // namespace olventra::vst3
