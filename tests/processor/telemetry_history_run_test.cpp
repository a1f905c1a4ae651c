// The history's run capture against its frame-by-frame capture: the same bins, bit for bit, and
// the same packets, over material that has every case the folding must get right (signed zeros,
// non-finite and out-of-range samples, negative and non-finite reductions, exact silence) and in
// runs that cross bin ends and send decisions at every offset.
#include "processor/telemetry_history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace olventra::vst3::visual {
namespace {

template <typename Sample>
struct Material {
    std::vector<Sample> inLeft, inRight, outLeft, outRight;
    std::vector<double> reduction;
};

// Stretches of: plain sound, exact silence with signed zeros, positive-only and negative-only
// sound (so an extreme is a zero), and sound peppered with NaN, infinities and huge values.
template <typename Sample>
Material<Sample> material(int frames)
{
    Material<Sample> m;
    std::uint32_t seed = 12345;
    auto random = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 16777216.0 * 2.0 - 1.0;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (int n = 0; n < frames; ++n) {
        const int stretch = (n / 700) % 5;
        double a = random(), b = random(), c = random() * 0.5, d = random() * 0.5;
        double r = std::fabs(random()) * 20.0;
        if (stretch == 1) {
            a = n % 3 == 0 ? -0.0 : 0.0;
            b = n % 5 == 0 ? -0.0 : 0.0;
            c = n % 7 == 0 ? -0.0 : 0.0;
            d = 0.0;
            r = n % 2 ? -0.0 : 0.0;
        } else if (stretch == 2) {
            a = std::fabs(a);
            b = n % 4 == 0 ? 0.0 : std::fabs(b);
            c = n % 9 == 0 ? -0.0 : std::fabs(c);
            d = std::fabs(d);
        } else if (stretch == 3) {
            a = -std::fabs(a);
            b = n % 4 == 0 ? -0.0 : -std::fabs(b);
            c = -std::fabs(c);
            d = n % 6 == 0 ? 0.0 : -std::fabs(d);
            r = n % 3 == 0 ? std::numeric_limits<double>::quiet_NaN() : -r;
        } else if (stretch == 4) {
            const double odd[] = {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e30, -1e30, 12.0, -9.0};
            if (n % 11 == 0)
                a = odd[(n / 11) % 7];
            if (n % 13 == 0)
                d = odd[(n / 13) % 7];
            if (n % 17 == 0)
                r = n % 2 ? inf : 500.0;
        }
        m.inLeft.push_back(static_cast<Sample>(a));
        m.inRight.push_back(static_cast<Sample>(b));
        m.outLeft.push_back(static_cast<Sample>(c));
        m.outRight.push_back(static_cast<Sample>(d));
        m.reduction.push_back(r);
    }
    return m;
}

struct Sent {
    std::vector<Packet> packets;
    void operator()(std::uint64_t, const Packet& p) { packets.push_back(p); }
};

bool sameBits(const History& a, const History& b)
{
    return std::memcmp(a.ring.data(), b.ring.data(), sizeof a.ring) == 0 &&
           std::memcmp(&a.current, &b.current, sizeof a.current) == 0 && a.next == b.next &&
           a.frameCount == b.frameCount && a.countdown == b.countdown && a.sequence == b.sequence &&
           a.dirty == b.dirty && a.lastEngaged == b.lastEngaged;
}

template <typename Sample>
void expectRunsMatchFrames(bool bypassed)
{
    const int frames = 7000;
    const Material<Sample> m = material<Sample>(frames);
    for (const int runLength : {1, 3, 37, 256}) {
        History byFrame, byRun;
        for (History* h : {&byFrame, &byRun}) {
            h->setup(8000.0); // 41 frames a bin, 266 a packet: many ends inside each run
            h->clear(7);
        }
        Sent framePackets, runPackets;
        for (int n = 0; n < frames; ++n) {
            Frame f;
            f.out = {static_cast<double>(m.outLeft[n]), static_cast<double>(m.outRight[n])};
            f.reduction = m.reduction[n];
            byFrame.capture(Stereo{static_cast<double>(m.inLeft[n]), static_cast<double>(m.inRight[n])}, f, Key{},
                            bypassed, framePackets);
        }
        for (int n = 0; n < frames; n += runLength) {
            const int count = std::min(runLength, frames - n);
            byRun.captureRun(m.inLeft.data() + n, m.inRight.data() + n, m.outLeft.data() + n, m.outRight.data() + n,
                             m.reduction.data() + n, count, bypassed, runPackets);
        }
        EXPECT_TRUE(sameBits(byFrame, byRun)) << "runs of " << runLength;
        ASSERT_EQ(runPackets.packets.size(), framePackets.packets.size()) << "runs of " << runLength;
        for (std::size_t k = 0; k < runPackets.packets.size(); ++k) {
            EXPECT_EQ(std::memcmp(runPackets.packets[k].bins.data(), framePackets.packets[k].bins.data(),
                                  sizeof(Packet::bins)),
                      0)
                << "packet " << k << ", runs of " << runLength;
        }
    }
}

TEST(HistoryRun, FloatRunsGiveTheFramesBins)
{
    expectRunsMatchFrames<float>(false);
}

TEST(HistoryRun, DoubleRunsGiveTheFramesBins)
{
    expectRunsMatchFrames<double>(false);
}

TEST(HistoryRun, BypassedRunsShowOnlyTheInput)
{
    expectRunsMatchFrames<float>(true);
}

} // namespace
} // namespace olventra::vst3::visual
