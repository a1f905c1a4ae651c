#pragma once

// A plain, slow transcription of the compressor's configure and per-frame step, for checking the
// fast engine against. Written line by line in the order of the engine's description, with the C
// math library, without memo or shortcut, so a reader can compare it with the rules at a glance.
// Not for production: it does every transcendental call every time.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/frame.h"
#include "params/controls.h"

namespace olventra::oracle {

constexpr double kFMax = 3.4028234663852886e38;
constexpr double kFMin = 1.1754943508222875e-38;

// y <- y + (v - y) * c
inline void onePole(double& y, double v, double c)
{
    y = y + (v - y) * c;
}

// The same update with a jump for a coefficient of exactly 1.
inline void onePoleOrJump(double& y, double v, double c)
{
    if (c == 1.0)
        y = v;
    else
        onePole(y, v, c);
}

inline double tauCoefficient(double tauMs, double fs)
{
    return -std::expm1(-1000.0 / (tauMs * fs));
}

struct Follower {
    double attackPole = 0.0, attackCoefficient = 1.0, releasePole = 0.0, releaseCoefficient = 1.0, envelope = 0.0;

    bool configure(double fs, double attackMs, double releaseMs)
    {
        if (!std::isfinite(fs) || !std::isfinite(attackMs) || !std::isfinite(releaseMs))
            return false;
        if (fs <= 0.0 || attackMs < 0.0 || releaseMs < 0.0)
            return false;
        const double na = attackMs * 0.001 * fs;
        const double nr = releaseMs * 0.001 * fs;
        if (!std::isfinite(na) || !std::isfinite(nr))
            return false;
        double ap = 0.0, ac = 1.0, rp = 0.0, rc = 1.0;
        if (na >= 2.2250738585072014e-308) {
            ap = std::exp(-1.0 / na);
            ac = -std::expm1(-1.0 / na);
        }
        if (nr >= 2.2250738585072014e-308) {
            rp = std::exp(-1.0 / nr);
            rc = -std::expm1(-1.0 / nr);
        }
        if (ap >= 1.0 || rp >= 1.0)
            return false;
        attackPole = ap;
        attackCoefficient = ac;
        releasePole = rp;
        releaseCoefficient = rc;
        return true;
    }

    double step(double x)
    {
        const bool rising = x > envelope;
        const double pole = rising ? attackPole : releasePole;
        const double c = rising ? attackCoefficient : releaseCoefficient;
        if (c <= 0.5)
            envelope = envelope + (x - envelope) * c;
        else
            envelope = x - (x - envelope) * pole;
        return envelope;
    }
};

class Engine
{
public:
    bool configure(double fs, const Controls& c, bool reset)
    {
        // 1. Validate.
        auto in = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
        if (!(in(fs, 8000, 384000) && in(c.threshold, -80, 0) && in(c.ratio, 1, 40) && in(c.knee, 0, 36) &&
              in(c.attack, 0, 1000) && in(c.release, 0, 10000) && in(c.mix, 0, 1) && in(c.makeup, -36, 36) &&
              in(c.range, 0, 80) && (c.keyLowCut == 0.0 || in(c.keyLowCut, 10, 400))))
            return false;
        // 4 (done first so that a failure changes nothing).
        Follower f = follower_;
        if (!f.configure(fs, c.attack, c.release))
            return false;
        // 2. Restart decision.
        const bool restart = reset || c.externalKey != controls_.externalKey || c.bypass != controls_.bypass;
        // 3. Static curve.
        const double T = c.threshold, K = c.knee, R = c.ratio;
        half_ = K / 2;
        edge_ = T - half_;
        edgeRemainder_ = std::fabs(T) >= half_ ? (T - edge_) - half_ : (-half_ - edge_) + T;
        slope_ = (1 - R) / R;
        curvature_ = K > 0 ? slope_ / (2 * K) : 0.0;
        // 4.
        follower_ = f;
        // 5. Coefficient cache.
        if (fs != cacheRate_ || c.attack != cacheAttack_ || c.release != cacheRelease_) {
            A_ = c.attack == 0 ? 1.0 : tauCoefficient(c.attack, fs);
            R1_ = c.release == 0 ? 1.0 : tauCoefficient(c.release, fs);
            const double longTau = c.release + std::min(6 * c.release, 3500.0);
            R2_ = longTau == 0 ? 1.0 : tauCoefficient(longTau, fs);
            if (fs != cacheRate_) {
                C210_ = tauCoefficient(210, fs);
                C1250_ = tauCoefficient(1250, fs);
            }
            cacheRate_ = fs;
            cacheAttack_ = c.attack;
            cacheRelease_ = c.release;
        }
        // 6. Entering Level.
        if (c.levelStyle && !controls_.levelStyle && blend_ == 0.0) {
            sustain_ = 0;
            fast_ = slow_ = cleanLevel_;
        }
        // 7. Threshold gain.
        if (reset || c.threshold != controls_.threshold)
            thresholdGain_ = static_cast<float>(std::pow(10.0, 0.05 * T));
        // 8.
        fs_ = fs;
        controls_ = c;
        // 9.
        if (restart) {
            k5_ = 1 - std::exp(-1 / (0.005 * fs));
            k10_ = 1 - std::exp(-1 / (0.01 * fs));
            clearDetector();
        }
        // 10.
        makeupGain_ = std::pow(10.0, 0.05 * c.makeup);
        configured_ = true;
        return true;
    }

    void clearDetector()
    {
        follower_.envelope = 0;
        sustain_ = fast_ = slow_ = 0;
        cleanLevel_ = 0;
        blend_ = controls_.levelStyle ? 1 : 0;
        l1_ = l2_ = r1_ = r2_ = 0;
        filterActive_ = false;
        countdown_ = 0;
        enable_ = controls_.keyLowCut > 0 ? 1 : 0;
        cutoff_ = std::max(controls_.keyLowCut, 10.0);
    }

    Frame step(Stereo input, Key key, bool meter)
    {
        Frame out;
        out.out = input;
        // Stage 1.
        double dL, dR;
        if (controls_.externalKey) {
            out.keyReady = key.present;
            if (!configured_ || controls_.bypass)
                return out;
            if (key.present) {
                dL = key.left;
                dR = key.right;
            } else {
                if (filterActive_ || cleanLevel_ > 0)
                    clearDetector();
                else
                    follower_.envelope = 0;
                return out;
            }
        } else {
            if (!configured_ || controls_.bypass)
                return out;
            dL = input.left;
            dR = input.right;
        }

        // Stage 2.
        keyLowCut(dL, dR);

        // Stage 3.
        auto rectify = [](double x) -> float {
            const double m = std::fabs(x);
            if (!std::isfinite(m) || m < kFMin)
                return 0.0f;
            return static_cast<float>(std::min(m, kFMax));
        };
        const float pl = rectify(dL), pr = rectify(dR);
        const float p = std::max(pl, pr);
        const bool silent = pl == 0.0f && pr == 0.0f;

        // Stage 4.
        if (silent) {
            follower_.envelope = follower_.envelope * follower_.releasePole;
            if (follower_.envelope < kFMin)
                follower_.envelope = 0;
        } else {
            follower_.step(p);
        }
        float w = static_cast<float>(follower_.envelope);
        cleanLevel_ = w;

        // Stage 5.
        if (controls_.levelStyle || blend_ != 0.0) {
            const double x = silent ? 0.0 : p;
            const float tg = thresholdGain_;
            const double t = (tg >= 9.9e-5f && tg <= 1.0f) ? tg : 0.125;
            float y = 0.0f;
            if (!(x == 0 && fast_ == 0 && slow_ == 0 && sustain_ == 0)) {
                const double u = x > t ? (x - t) / (t + x) : 0.0;
                onePoleOrJump(sustain_, u, u > sustain_ ? C210_ : C1250_);
                onePoleOrJump(fast_, x, x > fast_ ? A_ : R1_);
                onePoleOrJump(slow_, x, x > slow_ ? A_ : R2_);
                if (x == 0) {
                    if (fast_ < kFMin)
                        fast_ = 0;
                    if (slow_ < kFMin)
                        slow_ = 0;
                    if (sustain_ < kFMin)
                        sustain_ = 0;
                }
                y = static_cast<float>(std::lerp(fast_, slow_, 0.82 * sustain_));
            }
            const double q = blend_ + ((controls_.levelStyle ? 1.0 : 0.0) - blend_) * k10_;
            if (q < 1e-6) {
                blend_ = 0;
            } else if (q > 0.999999) {
                blend_ = 1;
                w = y;
            } else {
                blend_ = q;
                w = std::lerp(w, y, static_cast<float>(q));
            }
        }
        out.detector = w;

        // Stage 6.
        if (controls_.mix == 0)
            return out;
        double m = 1.0;
        if (w > 0) {
            const double L = static_cast<double>(20.0f * std::log10(w));
            double G = 0.0;
            if (slope_ != 0) {
                const double o = (L - edge_) - edgeRemainder_;
                if (o <= 0)
                    G = 0;
                else if (o >= 2 * half_)
                    G = (o - half_) * slope_;
                else
                    G = std::max(slope_ * half_, curvature_ * o * o);
            }
            G = std::max(G, -controls_.range);
            m = G != 0 ? std::pow(10.0, 0.05 * G) : 1.0;
        }
        const double h = (m * makeupGain_ - 1) * controls_.mix + 1;
        if (h != 1) {
            out.out.left = input.left * h;
            out.out.right = input.right * h;
        }
        const double mixed = (m - 1) * controls_.mix + 1;
        if (meter && mixed != 1)
            out.reduction = -20 * std::log10(mixed);
        return out;
    }

private:
    void activate(double xl, double xr, bool setCutoff)
    {
        l1_ = r1_ = 0;
        l2_ = xl;
        r2_ = xr;
        countdown_ = 0;
        if (setCutoff)
            cutoff_ = controls_.keyLowCut;
        filterActive_ = true;
    }

    double highPass(double& s1, double& s2, double x)
    {
        const double flush = 3.645561009778199e-304;
        if (x == 0 && std::fabs(s1) <= flush && std::fabs(s2) <= flush) {
            s1 = s2 = 0;
            return 0;
        }
        const double bp = ((x - s2) * g_ + s1) * a1_;
        const double lp = s2 + g_ * bp;
        const double hp = x - lp - k_ * bp;
        s1 = 2 * bp - s1;
        s2 = 2 * lp - s2;
        return hp;
    }

    void keyLowCut(double& dL, double& dR)
    {
        const double c = controls_.keyLowCut;
        if (c == 0 && enable_ < 1e-6) {
            filterActive_ = false;
            enable_ = 0;
            return;
        }
        // 1. Sanitise.
        auto sanitise = [](double x) { return std::isfinite(x) ? std::clamp(x, -kFMax, kFMax) : 0.0; };
        const double xl = sanitise(dL), xr = sanitise(dR);
        // 2, 3.
        if (c > 0) {
            if (!filterActive_)
                activate(xl, xr, true);
            enable_ = enable_ + (1 - enable_) * k5_;
            if (1 - enable_ < 1e-6)
                enable_ = 1;
        } else {
            if (!filterActive_)
                activate(xl, xr, false);
            onePole(enable_, 0.0, k5_);
        }
        // 4. Cutoff glide.
        onePole(cutoff_, c > 0 ? c : cutoff_, k5_);
        // 5. Coefficient refresh.
        if (countdown_ > 0) {
            --countdown_;
        } else {
            if (std::fabs(lastCutoff_ - cutoff_) > 1e-6 || fs_ != lastRate_) {
                const double r = cutoff_ / fs_;
                if (r >= 2.5e-5 && r <= 0.495) {
                    g_ = std::tan(3.14159265358979323846 * r);
                    k_ = 1.414213562373095;
                    a1_ = 1 / ((k_ + g_) * g_ + 1);
                }
                lastCutoff_ = cutoff_;
                lastRate_ = fs_;
            }
            countdown_ = 15;
        }
        // 6, 7.
        dL = std::lerp(xl, highPass(l1_, l2_, xl), enable_);
        dR = std::lerp(xr, highPass(r1_, r2_, xr), enable_);
    }

    Controls controls_{};
    double fs_ = 48000;
    bool configured_ = false;
    double makeupGain_ = 1, half_ = 0, edge_ = 0, edgeRemainder_ = 0, slope_ = 0, curvature_ = 0;
    float thresholdGain_ = 1.0f;
    Follower follower_;
    double cacheRate_ = 0, cacheAttack_ = 0, cacheRelease_ = 0;
    double A_ = 1, R1_ = 1, R2_ = 1, C210_ = 1, C1250_ = 1;
    double fast_ = 0, slow_ = 0, sustain_ = 0, blend_ = 0, k10_ = 0;
    float cleanLevel_ = 0.0f;
    double l1_ = 0, l2_ = 0, r1_ = 0, r2_ = 0;
    double g_ = 1, k_ = 1.4142135623730951, a1_ = 1 / (2 + 1.4142135623730951);
    double enable_ = 0, cutoff_ = 10, k5_ = 0, lastCutoff_ = 0, lastRate_ = 0;
    std::int32_t countdown_ = 0;
    bool filterActive_ = false;
};

} // namespace olventra::oracle
