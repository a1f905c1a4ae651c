#include "sdk/data_exchange.h"

namespace Steinberg::Vst {

DEF_CLASS_IID(IDataExchangeHandler)
DEF_CLASS_IID(IDataExchangeReceiver)

} // namespace Steinberg::Vst
