#pragma once

#include "pluginterfaces/base/funknown.h"

namespace olventra::vst3 {

// The plug-in's identity in hosts and saved projects: generated once, never to be changed.
extern const Steinberg::FUID effectId;  // the audio processor
extern const Steinberg::FUID controlId; // the edit controller

} // namespace olventra::vst3
