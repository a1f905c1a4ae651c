#include "editor/state/effect.h"

#include <algorithm>
#include <cmath>

namespace olventra::vst3::editor {
namespace {

double smoothstep(double t)
{
    return t * t * (3.0 - 2.0 * t);
}

// A clock that went backwards counts as no time elapsed.
double elapsed(std::uint64_t now, std::uint64_t start)
{
    return now > start ? static_cast<double>(now - start) : 0.0;
}

float ease(float a, float b, double t)
{
    return std::lerp(a, b, static_cast<float>(smoothstep(t)));
}

} // namespace

float Effect::value(std::uint64_t now) const
{
    const double e = elapsed(now, start);
    if (pulse) {
        if (e < riseMs)
            return ease(from, 1.0f, e / riseMs);
        return 1.0f - static_cast<float>(smoothstep(std::min((e - riseMs) / fallMs, 1.0)));
    }
    const double duration = from > to ? fallMs : riseMs;
    return ease(from, to, std::min(e / duration, 1.0));
}

bool Effect::live(std::uint64_t now) const
{
    const double e = elapsed(now, start);
    if (pulse)
        return e < pulseMs;
    const double duration = from > to ? fallMs : riseMs;
    return from != to && e / duration < 1.0;
}

void Effect::set(bool on, std::uint64_t now, bool animate)
{
    const float target = on ? 1.0f : 0.0f;
    if (!pulse && to == target) {
        if (!animate)
            snap(on, now);
        return;
    }
    from = animate ? value(now) : target;
    to = target;
    start = now;
    pulse = false;
}

void Effect::snap(bool on, std::uint64_t now)
{
    from = to = on ? 1.0f : 0.0f;
    start = now;
    pulse = false;
}

Effect::Phase Effect::phase(std::uint64_t now) const
{
    const double e = elapsed(now, start);
    Phase out;
    out.phaseStart = start;
    if (pulse) {
        if (e < riseMs) {
            out.progress = static_cast<float>(e / riseMs);
        } else {
            out.falling = true;
            out.progress = static_cast<float>(std::min((e - riseMs) / fallMs, 1.0));
            out.phaseStart = start + static_cast<std::uint64_t>(riseMs);
        }
        out.live = e < pulseMs;
        return out;
    }
    out.falling = from > to;
    out.progress = static_cast<float>(std::min(e / (out.falling ? fallMs : riseMs), 1.0));
    out.live = from != to && out.progress < 1.0f;
    return out;
}

} // namespace olventra::vst3::editor
