#include "module/class_ids.h"

namespace olventra::vst3 {

const Steinberg::FUID effectId(0x237AF01C, 0xA7B284DD, 0x9EB24E7E, 0x08A92A5E);
const Steinberg::FUID controlId(0x34865D7E, 0x1732A1CE, 0xE4083082, 0x04A2C4CE);

} // namespace olventra::vst3
