#include "host/level_meter.h"

#include <algorithm>
#include <cmath>

namespace olventra::host {

void LevelMeter::add(double input, double output, double makeupDb)
{
    const double in = std::abs(input);
    const double out = std::abs(output);
    inputPeak_ = std::max(inputPeak_, in);
    if (std::isfinite(out))
        outputPeak_ = std::max(outputPeak_, out);
    else
        ++nonFiniteOutputs_;
    if (in >= inputFloor && std::isfinite(out)) {
        const double reduction = 20.0 * std::log10(in / std::max(out, outputFloor)) + makeupDb;
        largestReduction_ = std::max(largestReduction_, reduction);
    }
}

} // namespace olventra::host
