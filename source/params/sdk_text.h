#pragma once

#include "pluginterfaces/base/ftypes.h"

namespace olventra::vst3 {

// The SDK's 16-bit characters are char16_t on Linux and wchar_t on Windows, both UTF-16, so the
// tree's u"" texts are handed over as they are.
inline const Steinberg::char16* sdkText(const char16_t* text)
{
    static_assert(sizeof(Steinberg::char16) == sizeof(char16_t));
    return reinterpret_cast<const Steinberg::char16*>(text);
}

// A buffer of the tree's for the SDK to read or fill.
inline Steinberg::char16* sdkText(char16_t* text)
{
    return reinterpret_cast<Steinberg::char16*>(text);
}

// And back: the SDK's text as the tree's char16_t.
inline const char16_t* fromSdkText(const Steinberg::char16* text)
{
    return reinterpret_cast<const char16_t*>(text);
}

} // namespace olventra::vst3
