/*
 * Feeds a history one audio frame at a time and checks the packets it hands to a callback. Frames
 * widen the bounds of the current bin, full bins enter a ring, and at the end of each packet
 * period the history decides whether to send the ring's contents. The fixture derives a fake
 * millisecond clock from the number of frames captured, so idle spacing comes out the same on
 * every run. setup() derives the two periods from the sample rate and must come before clear(),
 * which binds the stream. The tests read the sent packets and also the history's own fields.
 */
#include "processor/telemetry_history.h"

#include "platform/monotonic_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using olventra::Frame;
using olventra::Key;
using olventra::Stereo;
using olventra::vst3::visual::Bin;
using olventra::vst3::visual::binCount;
using olventra::vst3::visual::History;
using olventra::vst3::visual::Packet;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Global because fakeClock takes no arguments and so has nowhere else to find its time. The unit
// is milliseconds.
std::atomic<std::int64_t> fakeNow{0};
std::int64_t fakeClock()
{
    return fakeNow.load();
}

struct Sent {
    std::uint64_t stream;
    Packet packet;
    std::int64_t frame; // frames captured before this packet went out, counting the sending frame
};

// Drives a history at one sample rate with a clock that follows the audio: every frame
// advances it by 1/rate seconds.
class HistoryTest : public ::testing::Test
{
protected:
    // The clock starts at 100000 rather than 0 because clear() leaves lastSent at 0, so a real
    // send time cannot be mistaken for the reset value.
    void SetUp() override
    {
        olventra::platform::setClockForTesting(fakeClock);
        fakeNow = 100000;
        start(48000.0, 1);
    }
    // Withdraws the fake clock so that later tests in the same process do not read a time that
    // stands still.
    void TearDown() override { olventra::platform::setClockForTesting(nullptr); }

    // The order matters: setup() unbinds the history from its stream, so clear() has to follow to
    // give it the new id. The frame count is not reset here. Calling this after frames have run
    // would recompute all the elapsed time at the new rate, and a higher rate would move the clock
    // back, so change the rate before the first frame.
    void start(double rate, std::uint64_t stream)
    {
        sampleRate = rate;
        history.setup(rate);
        history.clear(stream);
    }

    void frame(Stereo input, Frame out = {}, Key key = {}, bool bypassed = false)
    {
        ++frames;
        // The clock moves before capture, so a packet sent by this frame is stamped with the time
        // at the frame's end: frame 1600 at 48 kHz gives floor(33.33) = 33, a stamp of 100033.
        // Working from the total keeps the rounding from adding up.
        fakeNow = 100000 + static_cast<std::int64_t>(std::floor(double(frames) * 1000.0 / sampleRate));
        history.capture(input, out, key, bypassed, [this](std::uint64_t stream, const Packet& packet) {
            // The packet is stored by value, so each entry keeps what was sent even after the
            // history captures more.
            sent.push_back({stream, packet, frames});
        });
    }

    void run(std::int64_t count, Stereo input = {}, Frame out = {}, Key key = {}, bool bypassed = false)
    {
        for (std::int64_t i = 0; i < count; ++i)
            frame(input, out, key, bypassed);
    }

    // The newest closed bin as the last packet shows it.
    const Bin& newestBin() const { return sent.back().packet.bins[binCount - 1]; }

    History history;
    double sampleRate = 48000.0;
    std::int64_t frames = 0;
    std::vector<Sent> sent;
};

// One stereo sample and the bounds expected when both bounds start at zero.
struct BoundsCase {
    double left;
    double right;
    float low;
    float high;
};

class SignedBounds : public ::testing::TestWithParam<BoundsCase>
{};

// Starting from zero means a sample pair of 0.5 and 0.5 gives low 0 and high 0.5, not a low of
// 0.5. A non-finite channel counts as 0 before clamping, so infinity gives 0 and not 8, and the
// other channel still counts.
TEST_P(SignedBounds, WidensFromZeroWithNonFiniteAsZeroAndClampedToEight)
{
    const BoundsCase c = GetParam();
    float low = 0.0f;
    float high = 0.0f;
    History::signedBounds(low, high, Stereo{c.left, c.right});
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
}

// 8.0 sits exactly on the limit and 8.000001 just past it, and both give 8. The 0.1 case expects
// float(0.1) because the bounds are floats and 0.1 has no exact binary form.
INSTANTIATE_TEST_SUITE_P(Samples, SignedBounds,
                         ::testing::Values(BoundsCase{0.5, 0.5, 0.0f, 0.5f}, BoundsCase{-0.25, 0.75, -0.25f, 0.75f},
                                           BoundsCase{20.0, -20.0, -8.0f, 8.0f}, BoundsCase{8.0, -8.0, -8.0f, 8.0f},
                                           BoundsCase{inf, -inf, 0.0f, 0.0f}, BoundsCase{nan, 0.25, 0.0f, 0.25f},
                                           BoundsCase{-nan, -0.125, -0.125f, 0.0f},
                                           BoundsCase{0.1, 0.0, 0.0f, float(0.1)},
                                           BoundsCase{8.000001, -1e300, -8.0f, 8.0f}));

// Bounds only ever widen. The first sample lies inside the existing range and changes nothing; the
// second moves both ends at once, the left channel raising high and the right one lowering low.
TEST(SignedBoundsAccumulation, KeepsEarlierExtremes)
{
    float low = -0.5f;
    float high = 0.25f;
    History::signedBounds(low, high, Stereo{-0.125, 0.125});
    EXPECT_EQ(low, -0.5f);
    EXPECT_EQ(high, 0.25f);
    History::signedBounds(low, high, Stereo{0.75, -2.0});
    EXPECT_EQ(low, -2.0f);
    EXPECT_EQ(high, 0.75f);
}

TEST_F(HistoryTest, ConstantInputStillTouchesZeroBecauseEveryBinStartsThere)
{
    // One packet period is 1600 frames at 48 kHz and a bin is 250, so six bins have closed and the
    // newest is filled with 0.5 from end to end. Its low of 0 therefore comes from the starting
    // value alone.
    run(history.framesPerPacket, Stereo{0.5, 0.5});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(newestBin().inLow, 0.0f);
    EXPECT_EQ(newestBin().inHigh, 0.5f);
}

// Each low and high pair spans both channels: an input of 0.25 and -0.5 gives low -0.5 and high
// 0.25. The values are exact binary fractions, so they survive the change to float and can be
// compared for equality.
TEST_F(HistoryTest, BinCarriesInputOutputKeyAndReduction)
{
    Frame out;
    out.out = Stereo{-0.75, 0.5};
    out.reduction = 6.5;
    run(history.framesPerPacket, Stereo{0.25, -0.5}, out, Key{0.125, -0.0625, true});
    ASSERT_EQ(sent.size(), 1u);
    const Bin& bin = newestBin();
    EXPECT_EQ(bin.inLow, -0.5f);
    EXPECT_EQ(bin.inHigh, 0.25f);
    EXPECT_EQ(bin.outLow, -0.75f);
    EXPECT_EQ(bin.outHigh, 0.5f);
    EXPECT_EQ(bin.keyLow, -0.0625f);
    EXPECT_EQ(bin.keyHigh, 0.125f);
    EXPECT_EQ(bin.reduction, 6.5f);
    EXPECT_EQ(sent.back().packet.keyed, 1);
    EXPECT_EQ(sent.back().packet.engaged, 1);
}

// The key samples are loud on purpose: with the present flag false they must not reach the bin.
TEST_F(HistoryTest, KeyNotInUseLeavesKeyFieldsAtZero)
{
    run(history.framesPerPacket, Stereo{}, Frame{}, Key{0.9, -0.9, false});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(newestBin().keyLow, 0.0f);
    EXPECT_EQ(newestBin().keyHigh, 0.0f);
    EXPECT_EQ(sent.back().packet.keyed, 0);
}

struct ReductionCase {
    double first;  // reduction of the bin's first frame
    double others; // reduction of every later frame
    float expected;
};

// Uses WithParamInterface because HistoryTest already derives from ::testing::Test, and
// TestWithParam would bring in that base a second time.
class Reduction : public HistoryTest, public ::testing::WithParamInterface<ReductionCase>
{};

// A bin keeps the largest reduction of its frames, whichever order they come in: 3 then 7.25 and
// 7.25 then 3 both give 7.25.
TEST_P(Reduction, IsClampedToZeroToEightyAndIgnoredWhenNotFinite)
{
    const ReductionCase c = GetParam();
    Frame first;
    first.reduction = c.first;
    Frame others;
    others.reduction = c.others;
    // Only the very first frame carries the first value, so the bin to check is the first one
    // closed. With 1600 / 250 = 6 closed bins it sits at binCount - 6.
    frame(Stereo{}, first);
    run(history.framesPerPacket - 1, Stereo{}, others);
    ASSERT_EQ(sent.size(), 1u);
    // The first bin of this run is the oldest of the closed ones.
    const std::size_t closed = std::size_t(history.framesPerPacket / history.framesPerBin);
    EXPECT_EQ(sent.back().packet.bins[binCount - closed].reduction, c.expected);
}

// -3 and 95 check the two clamps. With 12 followed by NaN or infinity the bin keeps 12, so a bad
// frame neither raises nor erases the maximum, and a bad first frame leaves it at 0.
INSTANTIATE_TEST_SUITE_P(Values, Reduction,
                         ::testing::Values(ReductionCase{-3.0, 0.0, 0.0f}, ReductionCase{95.0, 0.0, 80.0f},
                                           ReductionCase{12.0, nan, 12.0f}, ReductionCase{12.0, inf, 12.0f},
                                           ReductionCase{12.0, -inf, 12.0f}, ReductionCase{3.0, 7.25, 7.25f},
                                           ReductionCase{7.25, 3.0, 7.25f}, ReductionCase{nan, 0.0, 0.0f}));

// Output, key and reduction are all given non-zero values, so the zeros expected below can only
// come from the bypass flag.
TEST_F(HistoryTest, BypassedBinsCarryOnlyTheInputAndPacketsSayNotEngaged)
{
    Frame out;
    out.out = Stereo{0.5, -0.5};
    out.reduction = 10.0;
    run(history.framesPerPacket, Stereo{0.25, -0.25}, out, Key{0.5, 0.5, true}, true);
    ASSERT_EQ(sent.size(), 1u);
    const Bin& bin = newestBin();
    EXPECT_EQ(bin.inLow, -0.25f);
    EXPECT_EQ(bin.inHigh, 0.25f);
    EXPECT_EQ(bin.outLow, 0.0f);
    EXPECT_EQ(bin.outHigh, 0.0f);
    EXPECT_EQ(bin.keyLow, 0.0f);
    EXPECT_EQ(bin.keyHigh, 0.0f);
    EXPECT_EQ(bin.reduction, 0.0f);
    EXPECT_EQ(sent.back().packet.engaged, 0);
}

TEST_F(HistoryTest, FirstDecisionAfterClearSendsEvenForSilence)
{
    // One frame short of the period, so the next single frame is the one that triggers the
    // decision. clear() leaves the history dirty, which is why even silence is sent.
    run(history.framesPerPacket - 1);
    EXPECT_TRUE(sent.empty());
    frame(Stereo{});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].packet.idle, 0);
    EXPECT_EQ(sent[0].packet.sequence, 1u);
    EXPECT_EQ(sent[0].stream, 1u);
    EXPECT_EQ(sent[0].packet.stamp, fakeNow.load());
    EXPECT_EQ(history.lastSent, fakeNow.load());
    for (unsigned char byte : sent[0].packet.padding)
        EXPECT_EQ(byte, 0);
}

TEST_F(HistoryTest, SilenceSendsOnlyIdlePacketsNoCloserThan650Milliseconds)
{
    run(48000 * 4); // four seconds of digital silence
    ASSERT_GE(sent.size(), 2u);
    // Starts at 1 because the first packet is the non-idle one owed after clear(). Decisions fall
    // 33.3 ms apart, so 19 periods (633 ms) are too few and the twentieth, at about 667 ms, sends.
    for (std::size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].packet.idle, 1) << i;
        EXPECT_GE(sent[i].packet.stamp - sent[i - 1].packet.stamp, 650) << i;
        // The first decision at or after the interval: at most one packet period later.
        EXPECT_LE(sent[i].packet.stamp - sent[i - 1].packet.stamp, 650 + 34) << i;
        EXPECT_EQ(sent[i].packet.sequence, sent[i - 1].packet.sequence + 1);
    }
}

// The level never changes here, yet no decision is skipped: 48000 / 1600 = 30 packets, each sent
// by the last frame of its period.
TEST_F(HistoryTest, SignalSendsAPacketAtEveryDecision)
{
    run(48000, Stereo{0.5, -0.5});
    ASSERT_EQ(sent.size(), 30u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].frame, std::int64_t(i + 1) * 1600);
        EXPECT_EQ(sent[i].packet.idle, 0);
    }
}

// The key and bypass state to switch to while the input stays silent.
struct Toggle {
    const char* name;
    Key keyAfter;
    bool bypassedAfter;
};

class ForcedPacket : public HistoryTest, public ::testing::WithParamInterface<Toggle>
{};

TEST_P(ForcedPacket, ChangeForcesANonIdlePacketAtTheNextDecision)
{
    const Toggle toggle = GetParam();
    run(48000 * 2); // settle into silence: only idle packets from here on
    const std::size_t before = sent.size();
    // Land just after an idle packet so the 650 ms interval cannot be what sends the next one.
    while (sent.size() == before)
        frame(Stereo{});
    // The next idle packet is now a full interval away, so a packet after only one more period
    // must come from the toggle.
    const std::size_t settled = sent.size();
    run(history.framesPerPacket, Stereo{}, Frame{}, toggle.keyAfter, toggle.bypassedAfter);
    ASSERT_EQ(sent.size(), settled + 1) << toggle.name;
    EXPECT_EQ(sent.back().packet.idle, 0);
    EXPECT_EQ(sent.back().packet.keyed, toggle.keyAfter.present ? 1 : 0);
    EXPECT_EQ(sent.back().packet.engaged, toggle.bypassedAfter ? 0 : 1);
    // Nothing changes after that: the next decision stays quiet.
    run(history.framesPerPacket, Stereo{}, Frame{}, toggle.keyAfter, toggle.bypassedAfter);
    EXPECT_EQ(sent.size(), settled + 1);
}

// The key case has a level of 0 with present set, so its bins stay empty and only the flag
// differs. The bypass case likewise changes no bin.
INSTANTIATE_TEST_SUITE_P(Toggles, ForcedPacket,
                         ::testing::Values(Toggle{"bypass", Key{}, true}, Toggle{"key", Key{0.0, 0.0, true}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryTest, EmptyBinReplacingEmptyBinIsNoChangeUntilTheBurstLeavesTheRing)
{
    run(48000 * 2);                          // silence: the ring is all zeros
    run(history.framesPerBin, Stereo{1, 1}); // one loud bin (it may straddle two)
    const std::size_t afterBurst = sent.size();
    run(history.framesPerPacket * 2); // the burst enters: one non-idle packet at most
    std::size_t nonIdle = 0;
    for (std::size_t i = afterBurst; i < sent.size(); ++i)
        nonIdle += sent[i].packet.idle == 0;
    EXPECT_GE(nonIdle, 1u);

    // While the burst travels through the ring only idle packets go out.
    const std::size_t travelling = sent.size();
    // Together with the two periods above (12.8 bins) this leaves the burst about 163 bins back,
    // still inside the ring, where silent bins replace only silent ones.
    run(history.framesPerBin * 150);
    for (std::size_t i = travelling; i < sent.size(); ++i)
        EXPECT_EQ(sent[i].packet.idle, 1) << i;

    // When it drops out of the ring, that is a change again.
    const std::size_t leaving = sent.size();
    // Now about 213 bins have passed since the burst, more than the ring holds, so its slot has
    // been overwritten by an empty bin.
    run(history.framesPerBin * 50);
    bool leftWithAPacket = false;
    for (std::size_t i = leaving; i < sent.size(); ++i)
        leftWithAPacket |= sent[i].packet.idle == 0;
    EXPECT_TRUE(leftWithAPacket);
    for (const Bin& bin : sent.back().packet.bins)
        EXPECT_EQ(bin.inHigh, 0.0f);
}

TEST_F(HistoryTest, SequenceContinuesAcrossStreamsAndStreamIdTravelsWithThePacket)
{
    run(history.framesPerPacket, Stereo{0.5, 0.5});
    // clear() also restarts the packet period and marks the history dirty, so exactly one period
    // of silence brings the next packet.
    history.clear(2);
    run(history.framesPerPacket);
    // Called on the history and not through start(), so the fixture's clock keeps its pace. The
    // run below reads framesPerPacket afresh and so covers the longer period of the new rate.
    history.setup(96000.0);
    history.clear(3);
    run(history.framesPerPacket);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].packet.sequence, 1u);
    EXPECT_EQ(sent[1].packet.sequence, 2u);
    EXPECT_EQ(sent[2].packet.sequence, 3u);
    EXPECT_EQ(sent[0].stream, 1u);
    EXPECT_EQ(sent[1].stream, 2u);
    EXPECT_EQ(sent[2].stream, 3u);
    // A new stream never shows bins of the older one.
    for (const Bin& bin : sent[1].packet.bins)
        EXPECT_EQ(bin.inHigh, 0.0f);
}

TEST_F(HistoryTest, ClearResetsEverythingButNumberingAndPeriods)
{
    // The extra 100 frames stop in the middle of things: six bins are closed, a seventh holds 200
    // frames and the countdown is part way. clear() has to drop all three.
    run(history.framesPerPacket + 100, Stereo{0.5, 0.5}, Frame{}, Key{0.1, 0.1, true});
    history.clear(9);
    EXPECT_EQ(history.stream, 9u);
    EXPECT_EQ(history.next, 0u);
    EXPECT_EQ(history.frameCount, 0);
    EXPECT_EQ(history.countdown, history.framesPerPacket);
    EXPECT_TRUE(history.dirty);
    EXPECT_FALSE(history.lastEngaged);
    EXPECT_FALSE(history.lastKeyed);
    EXPECT_EQ(history.lastSent, 0);
    // One packet went out before clear(), and its number is kept so that the next stream continues
    // at 2.
    EXPECT_EQ(history.sequence, 1u);
    EXPECT_EQ(history.framesPerBin, 250);
    for (const Bin& bin : history.ring)
        EXPECT_EQ(bin.inHigh, 0.0f);
    EXPECT_EQ(history.current.inHigh, 0.0f);
}

// Stream 0 means bound to no stream. The bin length already matches 48 kHz before any setup()
// call.
TEST(HistoryCreation, StartsUnboundAndDirty)
{
    History history;
    EXPECT_EQ(history.stream, 0u);
    EXPECT_EQ(history.sequence, 0u);
    EXPECT_EQ(history.framesPerBin, 250);
    EXPECT_TRUE(history.dirty);
}

TEST_F(HistoryTest, SetupUnbindsWithoutClearing)
{
    // Three full bins fill ring slots 0 to 2, which puts next at 3. setup() leaves them there, so
    // a caller that wants an empty history has to call clear() as well.
    run(history.framesPerBin * 3, Stereo{0.5, 0.5});
    history.setup(44100.0);
    EXPECT_EQ(history.stream, 0u);
    EXPECT_EQ(history.ring[0].inHigh, 0.5f);
    EXPECT_EQ(history.next, 3u);
}

struct RateCase {
    double rate;
    std::int32_t framesPerBin;
    std::int32_t framesPerPacket;
};

class Rates : public HistoryTest, public ::testing::WithParamInterface<RateCase>
{};

// Checks the periods as numbers and then by where marked frames land.
TEST_P(Rates, BinsAndPacketsFollowTheSampleRate)
{
    const RateCase c = GetParam();
    start(c.rate, 5);
    EXPECT_EQ(history.framesPerBin, c.framesPerBin);
    EXPECT_EQ(history.framesPerPacket, c.framesPerPacket);

    // Mark the last frame of the first bin and the first frame of the second one.
    for (std::int32_t i = 0; i < c.framesPerPacket; ++i) {
        // Two neighbouring frames on either side of the bin edge get different levels: at 8 kHz
        // frame 40 gets 1.0 and frame 41 gets 2.0. A bin one frame too long or too short would put
        // both marks in one bin.
        const double level = i == c.framesPerBin - 1 ? 1.0 : i == c.framesPerBin ? 2.0 : 0.0;
        frame(Stereo{level, level});
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].frame, c.framesPerPacket);
    const std::size_t closed = std::size_t(c.framesPerPacket / c.framesPerBin);
    const Packet& packet = sent[0].packet;
    EXPECT_EQ(packet.bins[binCount - closed].inHigh, 1.0f);
    EXPECT_EQ(packet.bins[binCount - closed + 1].inHigh, 2.0f);
    for (std::size_t k = binCount - closed + 2; k < binCount; ++k)
        EXPECT_EQ(packet.bins[k].inHigh, 0.0f) << k;

    // Thirty decisions a second, each with a packet while the signal keeps changing.
    run(std::int64_t(c.framesPerPacket) * 29, Stereo{0.5, 0.5});
    EXPECT_EQ(sent.size(), 30u);
    EXPECT_EQ(sent.back().frame, std::int64_t(c.framesPerPacket) * 30);
}

// The expected periods are rate / 192 and rate / 30, rounded down: 8000 gives 41.67, so 41, and
// 266.67, so 266. The tests are named by the rate as a whole number because a test name may not
// contain a decimal point.
INSTANTIATE_TEST_SUITE_P(SampleRates, Rates,
                         ::testing::Values(RateCase{8000.0, 41, 266}, RateCase{44100.0, 229, 1470},
                                           RateCase{48000.0, 250, 1600}, RateCase{96000.0, 500, 3200},
                                           RateCase{384000.0, 2000, 12800}),
                         [](const auto& info) { return std::to_string(int(info.param.rate)); });

TEST_F(HistoryTest, PacketListsBinsOldestFirstAfterTheRingWraps)
{
    // Give each bin its own level: bin n carries n/1024.
    const std::int64_t bins = 250;
    for (std::int64_t n = 1; n <= bins; ++n)
        run(history.framesPerBin, Stereo{double(n) / 1024.0, 0.0});
    // The last decision falls at frame 64000, when 256 bins have closed. The newest six are
    // silent, so bin 250 is found just before them.
    run(history.framesPerPacket); // let a decision happen; new bins are silent
    const Packet& packet = sent.back().packet;
    // Find the newest non-silent bin and check the order around it.
    std::size_t last = binCount;
    for (std::size_t k = 0; k < binCount; ++k)
        if (packet.bins[k].inHigh > 0.0f)
            last = k;
    // last still equals binCount if no bin held a signal, and indexing with it would read past the
    // array.
    ASSERT_LT(last, binCount);
    EXPECT_EQ(packet.bins[last].inHigh, float(double(bins) / 1024.0));
    // Steps of 1/1024 are exact in float, so the difference between neighbours can be compared for
    // equality. A wrong starting point in the ring would show as one large jump.
    for (std::size_t k = 1; k <= last; ++k)
        EXPECT_EQ(packet.bins[k].inHigh - packet.bins[k - 1].inHigh, float(1.0 / 1024.0)) << k;
}

} // namespace
