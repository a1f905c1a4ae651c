#include "params/switch_parameter.h"

#include "params/decode.h"
#include "params/sdk_text.h"

#include "pluginterfaces/base/ustring.h"

namespace olventra::vst3 {

using namespace Steinberg;
using namespace Steinberg::Vst;

SwitchParameter::SwitchParameter(const TChar* title, ParamID tag, int32 flags)
    : RangeParameter(title, tag, sdkText(u""), 0.0, 1.0, 0.0, 1, flags)
{}

void SwitchParameter::toString(ParamValue normalized, String128 string) const
{
    UString(string, str16BufferSize(String128)).assign(sdkText(switchIsOn(normalized) ? u"On" : u"Off"));
}

} // namespace olventra::vst3
