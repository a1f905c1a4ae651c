#pragma once

#include "engine/frame.h"
#include "platform/monotonic_clock.h"
#include "processor/lane_folds.h"
#include "telemetry/packet.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace olventra::vst3::visual {

// The rolling one-second history the audio thread condenses rendered frames into, and the
// decision when to snapshot it into a Packet. Audio thread and processing setup only: no lock,
// no allocation.
class History
{
public:
    static constexpr float sampleLimit = 8.0f;
    static constexpr float reductionLimit = 80.0f;
    static constexpr std::int64_t idleInterval = 650; // ms between keep-alive packets

    std::array<Bin, binCount> ring{}; // closed bins; `next` is also the oldest
    Bin current{};                    // the bin being accumulated
    std::uint64_t next = 0;           // ring index written next
    std::int32_t framesPerBin = 250;
    std::int32_t frameCount = 0;
    // Matches the 48 kHz bin length above, so a host that renders before setting up processing
    // still gets a sane packet period.
    std::int32_t framesPerPacket = 1600;
    std::int32_t countdown = 0; // frames until the next send decision
    std::uint64_t stream = 0;   // telemetry stream the history is bound to; 0 = unbound
    std::uint64_t sequence = 0; // of the last packet sent; never reset
    std::int64_t lastSent = 0;  // stamp of the last packet sent
    bool dirty = true;          // the ring changed since the last packet
    bool lastEngaged = false;
    bool lastKeyed = false;

    // Widens [low, high] by both samples; non-finite samples count as 0, the rest is clamped to ±8.
    static void signedBounds(float& low, float& high, Stereo pair)
    {
        const float left = bounded(pair.left);
        const float right = bounded(pair.right);
        low = std::min({low, left, right});
        high = std::max({high, left, right});
    }

    // Processing setup: bin and packet periods for the sample rate. Unbinds without clearing, so
    // the next block with capture on starts afresh.
    void setup(double sampleRate)
    {
        framesPerBin = std::max(1, static_cast<std::int32_t>(sampleRate / 192.0));
        framesPerPacket = std::max(1, static_cast<std::int32_t>(sampleRate / 30.0));
        stream = 0;
    }

    // Empties the history and binds it to stream `id`. The packet numbering carries on.
    void clear(std::uint64_t id)
    {
        ring.fill(Bin{});
        current = Bin{};
        next = 0;
        frameCount = 0;
        countdown = framesPerPacket;
        dirty = true;
        lastEngaged = false;
        lastKeyed = false;
        lastSent = 0;
        stream = id;
    }

    // One rendered frame. `publish(streamId, packet)` receives each packet sent.
    template <class Publish>
    void capture(Stereo input, const Frame& frame, Key key, bool bypassed, Publish&& publish)
    {
        signedBounds(current.inLow, current.inHigh, input);
        if (!bypassed) {
            signedBounds(current.outLow, current.outHigh, frame.out);
            if (key.present)
                signedBounds(current.keyLow, current.keyHigh, Stereo{key.left, key.right});
            foldOneReduction(current.reduction, frame.reduction);
        }

        if (++frameCount >= framesPerBin)
            closeBin();

        if (--countdown > 0)
            return;
        decide(key.present, bypassed, publish);
    }

    // A run of frames without a key, as capture() frame by frame gives it: the same bins and
    // packets, with the bounds of each stretch up to the next bin end or send decision folded in
    // lanes. The input and output buffers hold `count` frames each, `reductions` their
    // Frame::reduction.
    template <class Sample, class Publish>
    void captureRun(const Sample* inLeft, const Sample* inRight, const Sample* outLeft, const Sample* outRight,
                    const double* reductions, int count, bool bypassed, Publish&& publish)
    {
        int i = 0;
        while (i < count) {
            int n = std::min(count - i, std::max(1, framesPerBin - frameCount));
            n = countdown > 0 ? std::min(n, countdown) : 1;
            foldBounds(current.inLow, current.inHigh, inLeft + i, inRight + i, n);
            if (!bypassed) {
                foldBounds(current.outLow, current.outHigh, outLeft + i, outRight + i, n);
                foldReduction(current.reduction, reductions + i, n);
            }
            i += n;
            frameCount += n;
            if (frameCount >= framesPerBin)
                closeBin();
            countdown -= n;
            if (countdown > 0)
                continue;
            decide(false, bypassed, publish);
        }
    }

private:
    // The folds for the widest instruction set this machine runs, picked once.
    LaneFolds folds_ = fastestLaneFolds();

    // The send decision after a frame that ran the packet countdown out.
    template <class Publish>
    void decide(bool keyed, bool bypassed, Publish& publish)
    {
        countdown = framesPerPacket;
        // A change of key use or of bypass forces a packet even when the ring looks the same.
        const bool forced = dirty || keyed != lastKeyed || bypassed == lastEngaged;
        const std::int64_t now = platform::monotonicMilliseconds();
        if (!forced && now - lastSent < idleInterval)
            return;
        const bool idle = !forced;
        send(now, keyed, bypassed, idle, publish);
    }

    // signedBounds over n frames. 32-bit samples go through the lane fold, which finds the same
    // extremes in another order; that changes nothing unless an extreme is a zero, whose sign
    // depends on the order: then the frames are taken one by one.
    template <class Sample>
    void foldBounds(float& low, float& high, const Sample* left, const Sample* right, int n) const
    {
        if constexpr (sizeof(Sample) == sizeof(float)) {
            float foldedLow = low;
            float foldedHigh = high;
            folds_.bounds(foldedLow, foldedHigh, left, right, n);
            if (foldedLow != 0.0f && foldedHigh != 0.0f) {
                // Clamping commutes with taking the extremes, so it is done once here.
                low = std::clamp(foldedLow, -sampleLimit, sampleLimit);
                high = std::clamp(foldedHigh, -sampleLimit, sampleLimit);
                return;
            }
        }
        for (int k = 0; k < n; ++k)
            signedBounds(low, high, Stereo{static_cast<double>(left[k]), static_cast<double>(right[k])});
    }

    // The largest reduction of n frames, as capture() folds them one by one; as foldBounds, a
    // zero result is taken again frame by frame for its sign.
    void foldReduction(float& largest, const double* reductions, int n) const
    {
        double lanes = largest;
        folds_.reduction(lanes, reductions, n);
        // Clamping commutes with taking the largest, so it is done once here.
        const auto folded = static_cast<float>(std::min(lanes, double(reductionLimit)));
        if (folded != 0.0f) {
            largest = folded;
            return;
        }
        for (int k = 0; k < n; ++k)
            foldOneReduction(largest, reductions[k]);
    }

    static void foldOneReduction(float& largest, double reduction)
    {
        if (std::isfinite(reduction)) {
            const auto clamped = static_cast<float>(std::clamp(reduction, 0.0, double(reductionLimit)));
            largest = std::max(largest, clamped);
        }
    }

    static float bounded(double sample)
    {
        if (!std::isfinite(sample))
            return 0.0f;
        return static_cast<float>(std::clamp(sample, -double(sampleLimit), double(sampleLimit)));
    }

    static bool holdsAnything(const Bin& bin)
    {
        // NaN compares unequal to 0 and so counts as content.
        return bin.inLow != 0.0f || bin.inHigh != 0.0f || bin.outLow != 0.0f || bin.outHigh != 0.0f ||
               bin.keyLow != 0.0f || bin.keyHigh != 0.0f || bin.reduction != 0.0f;
    }

    void closeBin()
    {
        Bin& dropped = ring[next];
        if (!dirty)
            dirty = holdsAnything(dropped) || holdsAnything(current);
        dropped = current;
        current = Bin{};
        frameCount = 0;
        next = (next + 1) % binCount;
    }

    template <class Publish>
    void send(std::int64_t now, bool keyed, bool bypassed, bool idle, Publish& publish)
    {
        Packet packet;
        packet.sequence = ++sequence;
        dirty = false;
        lastEngaged = !bypassed;
        lastKeyed = keyed;
        packet.keyed = keyed ? 1 : 0;
        packet.engaged = bypassed ? 0 : 1;
        packet.idle = idle ? 1 : 0;
        // Oldest first: the ring from `next` to its end, then from its start up to `next`.
        const auto split = ring.begin() + static_cast<std::ptrdiff_t>(next);
        std::copy(ring.begin(), split, std::copy(split, ring.end(), packet.bins.begin()));
        lastSent = now;
        packet.stamp = now;
        publish(stream, packet);
    }
};

} // namespace olventra::vst3::visual
