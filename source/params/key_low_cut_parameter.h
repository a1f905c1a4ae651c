#pragma once

#include "params/settings.h"

#include "public.sdk/source/vst/vstparameters.h"

namespace olventra::vst3 {

// The side-chain high-pass frequency: 0 Hz (off) to 400 Hz in 10 Hz steps. Only the two value
// conversions differ from a stepped range parameter; they snap to whole steps and are safe for
// any input, so the host's display ("0" .. "400") and typed text follow from them.
class KeyLowCutParameter : public Steinberg::Vst::RangeParameter
{
public:
    static constexpr double maximumHz = 400.0;
    static constexpr Steinberg::int32 steps = 40;

    explicit KeyLowCutParameter(Steinberg::Vst::ParamID tag = kKeyLowCut,
                                Steinberg::int32 flags = Steinberg::Vst::ParameterInfo::kCanAutomate);

    Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue normalized) const override;
    Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plainHz) const override;
    // Typed text: a whole number of hertz first (after spaces), anything after it ignored; text
    // without one is refused. The SDK's own reading takes such text as read on Windows.
    bool fromString(const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& normalized) const override;

    OBJ_METHODS(KeyLowCutParameter, RangeParameter)
};

} // namespace olventra::vst3
