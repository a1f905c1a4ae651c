/*
 * Passes the editor's parameter calls on to the VST 3 edit controller after checking the index. An
 * index outside 0 to parameterCount - 1 reads as 0.0 and is otherwise ignored. setParamNormalized
 * changes the controller's own value, while performEdit reports the value to the host and then
 * runs the callback, if one was given.
 */
#include "editor/state/controller_parameters.h"

#include "params/settings.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace olventra::vst3 {
namespace {

bool valid(int param)
{
    return param >= 0 && param < parameterCount;
}

Steinberg::Vst::ParamID id(int param)
{
    return static_cast<Steinberg::Vst::ParamID>(param);
}

} // namespace

double ControllerParameters::getParamNormalized(int param) const
{
    return valid(param) ? controller_.getParamNormalized(id(param)) : 0.0;
}

void ControllerParameters::beginEdit(int param)
{
    if (valid(param))
        controller_.beginEdit(id(param));
}

void ControllerParameters::setParamNormalized(int param, double value)
{
    if (valid(param))
        controller_.setParamNormalized(id(param), value);
}

void ControllerParameters::performEdit(int param, double value)
{
    if (!valid(param))
        return;
    controller_.performEdit(id(param), value);
    if (performed_)
        performed_();
}

void ControllerParameters::endEdit(int param)
{
    if (valid(param))
        controller_.endEdit(id(param));
}

void ControllerParameters::setDirty()
{
    Steinberg::Vst::IComponentHandler* handler = controller_.getComponentHandler();
    // The controller has no handler until the host sets one, and then there is nobody to tell.
    if (handler == nullptr)
        return;
    Steinberg::Vst::IComponentHandler2* handler2 = nullptr;
    if (handler->queryInterface(Steinberg::Vst::IComponentHandler2::iid, reinterpret_cast<void**>(&handler2)) ==
            Steinberg::kResultOk &&
        handler2 != nullptr) {
        handler2->setDirty(true);
        // A successful queryInterface hands over a reference, which must be given back here.
        handler2->release();
    }
}

} // namespace olventra::vst3
