#pragma once

#include "engine/frame.h"
#include "platform/monotonic_clock.h"
#include "processor/visual_packet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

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
            if (std::isfinite(frame.reduction)) {
                const auto reduction = static_cast<float>(std::clamp(frame.reduction, 0.0, double(reductionLimit)));
                current.reduction = std::max(current.reduction, reduction);
            }
        }

        if (++frameCount >= framesPerBin)
            closeBin();

        if (--countdown > 0)
            return;
        countdown = framesPerPacket;

        // A change of key use or of bypass forces a packet even when the ring looks the same.
        const bool forced = dirty || key.present != lastKeyed || bypassed == lastEngaged;
        const std::int64_t now = platform::monotonicMilliseconds();
        if (!forced && now - lastSent < idleInterval)
            return;
        const bool idle = !forced;
        send(now, key.present, bypassed, idle, publish);
    }

private:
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
        for (std::size_t k = 0; k < binCount; ++k)
            packet.bins[k] = ring[(next + k) % binCount];
        lastSent = now;
        packet.stamp = now;
        publish(stream, packet);
    }
};

} // namespace olventra::vst3::visual
