/*
 * Turns drags, wheel events and arrow keys into new normalized parameter values. Continuous dials
 * go through dial() to a position, add the step there and come back through undial(), which clamps
 * at both ends. Callers supply the current value or drag start, as no state is kept here.
 */
#include "editor/layout/dial_math.h"

#include "params/parameter_table.h"

#include <algorithm>
#include <cmath>

namespace olventra::vst3 {
namespace {

constexpr double lnTenThousand = 9.210340371976184;
constexpr double lnForty = 3.6888794541139363;

bool validParam(int param)
{
    return param >= 0 && param < parameterCount;
}

} // namespace

double dial(int param, double value)
{
    switch (param) {
    case kAttack:
    case kRelease:
        // The constant is ln(1 + 9999), so value 1 lands on position 1; value 0.01 already gives
        // ln(100.99) / 9.21, about 0.50, half the travel.
        return std::log1p(9999.0 * value) / lnTenThousand;
    case kRatio:
        return std::log1p(39.0 * value) / lnForty;
    default:
        return value;
    }
}

double undial(int param, double position)
{
    const double d = std::clamp(position, 0.0, 1.0);
    switch (param) {
    case kAttack:
    case kRelease:
        return std::expm1(d * lnTenThousand) / 9999.0;
    case kRatio:
        return std::expm1(d * lnForty) / 39.0;
    default:
        return d;
    }
}

bool isToggleDial(int param)
{
    return param == kExternalKey || param == kStyle;
}

double dragValue(int param, double startDial, int startY, int pointerY)
{
    return undial(param, startDial + static_cast<double>(startY - pointerY) / dragPixelsPerRange);
}

std::optional<double> wheelValue(int param, double current, double delta)
{
    // NaN and infinity are refused here as well as 0; otherwise a switch would read NaN as off,
    // since NaN > 0.0 is false.
    if (!(delta != 0.0) || !std::isfinite(delta)) {
        return std::nullopt;
    }
    if (isToggleDial(param)) {
        return delta > 0.0 ? 1.0 : 0.0;
    }
    return undial(param, dial(param, current) + dialStep * (delta / wheelNotchDelta));
}

double arrowValue(int param, double current, int direction, bool fine)
{
    const double sign = direction < 0 ? -1.0 : 1.0;
    // An index outside the table counts as continuous, so params is not read out of range.
    const int steps = validParam(param) ? params[static_cast<std::size_t>(param)].stepCount : 0;
    if (steps > 0) {
        return current + sign / steps;
    }
    return undial(param, dial(param, current) + sign * (fine ? fineDialStep : dialStep));
}

double defaultValue(int param)
{
    return validParam(param) ? defaultSettings[static_cast<std::size_t>(param)] : 0.0;
}

} // namespace olventra::vst3
