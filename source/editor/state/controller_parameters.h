#pragma once

#include "params/parameter_access.h"

#include <functional>
#include <utility>

namespace Steinberg::Vst {
class EditController;
}

namespace olventra::vst3 {

// The editor's parameters as the real plug-in has them: values from the EditController, the
// edit cycle through the host's component handler (IComponentHandler), and the project's
// changed mark through IComponentHandler2 when the host offers it. `performed` is told about
// every value sent, so the editor can forget its current preset.
class ControllerParameters final : public ParameterAccess
{
public:
    using PerformedFunction = std::function<void()>;

    explicit ControllerParameters(Steinberg::Vst::EditController& controller, PerformedFunction performed = {})
        : controller_(controller), performed_(std::move(performed))
    {}

    double getParamNormalized(int param) const override;
    void beginEdit(int param) override;
    void setParamNormalized(int param, double value) override;
    void performEdit(int param, double value) override;
    void endEdit(int param) override;
    void setDirty() override;

private:
    Steinberg::Vst::EditController& controller_;
    PerformedFunction performed_;
};

} // namespace olventra::vst3
