#include "params/key_low_cut_parameter.h"

#include "params/plain_value.h"
#include "params/round_half_away.h"
#include "params/sdk_text.h"

#include <cmath>

namespace olventra::vst3 {

using Steinberg::Vst::ParamValue;
using Steinberg::Vst::TChar;

KeyLowCutParameter::KeyLowCutParameter(Steinberg::Vst::ParamID tag, Steinberg::int32 flags)
    : RangeParameter(sdkText(u"Key Low Cut"), tag, sdkText(u"Hz"), 0.0, maximumHz, 0.0, steps, flags)
{
    // The base constructor cannot reach our conversion yet, so derive the default here.
    info.defaultNormalizedValue = valueNormalized = toNormalized(0.0);
}

ParamValue KeyLowCutParameter::toPlain(ParamValue normalized) const
{
    if (!std::isfinite(normalized) || normalized < 0.0)
        return 0.0;
    if (normalized > 1.0)
        return maximumHz;
    return keyLowCutHz(normalized);
}

ParamValue KeyLowCutParameter::toNormalized(ParamValue plainHz) const
{
    if (!std::isfinite(plainHz) || plainHz < 0.0)
        return 0.0;
    if (plainHz > maximumHz)
        return 1.0;
    return roundHalfAway(plainHz / 10.0) / steps;
}

bool KeyLowCutParameter::fromString(const TChar* string, ParamValue& normalized) const
{
    if (string == nullptr)
        return false;
    const TChar* at = string;
    while (*at == ' ' || (*at >= '\t' && *at <= '\r'))
        ++at;
    const bool negative = *at == '-';
    if (*at == '-' || *at == '+')
        ++at;
    if (*at < '0' || *at > '9')
        return false;
    double hertz = 0.0;
    for (; *at >= '0' && *at <= '9'; ++at)
        hertz = hertz * 10.0 + (*at - '0');
    normalized = toNormalized(negative ? -hertz : hertz);
    return true;
}

} // namespace olventra::vst3
