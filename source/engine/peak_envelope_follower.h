#pragma once

namespace brim::core {

// One-pole attack/release smoother of a rectified peak signal. Rising input moves the envelope
// with the attack time constant, falling or equal input with the release time constant.
class PeakEnvelopeFollower
{
public:
    // Sets the time constants; false leaves the follower unchanged. The envelope is never
    // touched, so a running follower can be retuned without a jump.
    bool configure(double sampleRate, double attackMs, double releaseMs);

    // One sample; x is the rectified, linked peak (finite, >= 0). Returns the new envelope.
    double step(double x)
    {
        const bool rising = x > envelope_;
        const double pole = rising ? attackPole_ : releasePole_;
        const double coefficient = rising ? attackCoefficient_ : releaseCoefficient_;
        // e + (x - e) c with c = 1 - p, written so that the envelope's own recursion is one
        // multiply and one add deep; the coefficient comes from expm1, so both terms keep their
        // precision for long and short times alike.
        envelope_ = x * coefficient + envelope_ * pole;
        return envelope_;
    }

    double envelope() const { return envelope_; }
    // The owner clears the envelope on a restart and decays it through silent frames.
    void setEnvelope(double value) { envelope_ = value; }

    double attackPole() const { return attackPole_; }
    double attackCoefficient() const { return attackCoefficient_; }
    double releasePole() const { return releasePole_; }
    double releaseCoefficient() const { return releaseCoefficient_; }

private:
    // Default-constructed: instantaneous in both directions.
    double attackPole_ = 0.0;
    double attackCoefficient_ = 1.0;
    double releasePole_ = 0.0;
    double releaseCoefficient_ = 1.0;
    double envelope_ = 0.0;
};

} // namespace brim::core
