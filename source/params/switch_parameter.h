#pragma once

#include "public.sdk/source/vst/vstparameters.h"

namespace olventra::vst3 {

// An On/Off parameter (External Key, Bypass). The SDK's two-step text shows "On" only above
// 0.5, but the processor switches on at 0.5 itself; the text follows the processor.
class SwitchParameter : public Steinberg::Vst::RangeParameter
{
public:
    SwitchParameter(const Steinberg::Vst::TChar* title, Steinberg::Vst::ParamID tag, Steinberg::int32 flags);

    void toString(Steinberg::Vst::ParamValue normalized, Steinberg::Vst::String128 string) const override;

    OBJ_METHODS(SwitchParameter, RangeParameter)
};

} // namespace olventra::vst3
