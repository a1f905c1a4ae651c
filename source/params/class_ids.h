#pragma once

#include "pluginterfaces/base/funknown.h"

namespace olventra::vst3 {

// The plug-in's identity in hosts and saved projects: generated once, never to be changed.
// Both halves include this header; the processor names the controller class by it.
inline const Steinberg::FUID effectId(0x237AF01C, 0xA7B284DD, 0x9EB24E7E, 0x08A92A5E);  // the audio processor
inline const Steinberg::FUID controlId(0x34865D7E, 0x1732A1CE, 0xE4083082, 0x04A2C4CE); // the edit controller

} // namespace olventra::vst3
