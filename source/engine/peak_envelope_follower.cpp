#include "engine/peak_envelope_follower.h"
#include "engine/portable_math.h"

#include <cmath>
#include <limits>

namespace brim::core {

namespace {

struct PolePair {
    double pole;
    double coefficient;
};

// Times below the smallest normal double count as instantaneous; 1 - pole comes from expm1 so
// long times keep their precision.
PolePair polePair(double samples)
{
    if (samples < std::numeric_limits<double>::min())
        return {0.0, 1.0};
    const double exponent = -1.0 / samples;
    return {olventra::portable::exp(exponent), -olventra::portable::expm1(exponent)};
}

} // namespace

bool PeakEnvelopeFollower::configure(double sampleRate, double attackMs, double releaseMs)
{
    if (!std::isfinite(sampleRate) || !std::isfinite(attackMs) || !std::isfinite(releaseMs))
        return false;
    if (sampleRate <= 0.0 || attackMs < 0.0 || releaseMs < 0.0)
        return false;

    const double attackSamples = attackMs * 0.001 * sampleRate;
    const double releaseSamples = releaseMs * 0.001 * sampleRate;
    if (!std::isfinite(attackSamples) || !std::isfinite(releaseSamples))
        return false;

    const PolePair attack = polePair(attackSamples);
    const PolePair release = polePair(releaseSamples);
    // A pole that rounds to 1 would freeze the envelope for good.
    if (attack.pole >= 1.0 || release.pole >= 1.0)
        return false;

    attackPole_ = attack.pole;
    attackCoefficient_ = attack.coefficient;
    releasePole_ = release.pole;
    releaseCoefficient_ = release.coefficient;
    return true;
}

} // namespace brim::core
