// Exact figures through the whole telemetry path: what the processor measures on a known signal
// and what the controller finally holds in its packet.
#include "plugin_pair.h"
#include "transport_fixture.h"

#include "hosting/parameter_changes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace telemetry_test;
using namespace Steinberg;
namespace visual = olventra::vst3::visual;
using olventra::Settings;

constexpr int32 framesPerBin = 250; // at 48 kHz

class TelemetryValues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fakeNow = 7000000;
        olventra::platform::setClockForTesting(fakeClock);
        ASSERT_TRUE(pair.start(true));
    }
    void TearDown() override
    {
        pair.data.inputParameterChanges = nullptr;
        pair.shutDown();
        olventra::platform::setClockForTesting(nullptr);
    }

    // Renders whole bins at a constant level, an editor tick every 33 ms or so; a Bypass point
    // can be placed at the first frame of bin `bypassAtBin`.
    void renderBins(int bins, double level, int bypassAtBin = -1)
    {
        for (int b = 0; b < bins; ++b) {
            changes.clear();
            if (b == bypassAtBin)
                changes.add(olventra::kBypass, 0, 1.0);
            pair.data.inputParameterChanges = &changes;
            ASSERT_TRUE(pair.process(framesPerBin, level));
            pair.data.inputParameterChanges = nullptr;
            framesRendered += framesPerBin;
            fakeNow = 7000000 + framesRendered / 48;
            if (b % 6 == 0)
                pair.tick(true);
        }
        pair.tick(true);
    }

    PluginPair pair;
    olventra::hosting::ParameterChanges changes{4, 4};
    std::int64_t framesRendered = 0;
};

TEST_F(TelemetryValues, ConstantOvershootGivesExactBins)
{
    Settings s = olventra::defaultSettings;
    s[olventra::kThreshold] = 0.75; // -20 dB
    s[olventra::kRatio] = 3.0 / 39.0;
    s[olventra::kKnee] = 0.0;
    s[olventra::kAttack] = 0.0;
    s[olventra::kRelease] = 0.0;
    ASSERT_TRUE(pair.setSettings(s));
    pair.tick(true);                       // ask for telemetry before the audio starts
    renderBins(200, std::pow(10.0, -0.5)); // -10 dBFS, left positive and right negative
    ASSERT_GT(pair.packet.sequence, 0u);
    for (int k = 0; k < 192; ++k) {
        const visual::Bin& bin = pair.packet.bins[static_cast<std::size_t>(k)];
        EXPECT_NEAR(bin.outHigh, 0.1334, 5e-5) << "bin " << k;
        EXPECT_NEAR(bin.outLow, -0.1334, 5e-5) << "bin " << k;
        EXPECT_NEAR(bin.reduction, 7.5, 1e-4) << "bin " << k;
    }
}

TEST_F(TelemetryValues, BypassRampReportsTheReductionOfTheCrossFadedGain)
{
    Settings s = olventra::defaultSettings;
    s[olventra::kThreshold] = 0.5; // -40 dB
    s[olventra::kRatio] = 3.0 / 39.0;
    s[olventra::kKnee] = 0.0;
    s[olventra::kRange] = 12.0 / 80.0;
    s[olventra::kAttack] = 0.0;
    s[olventra::kRelease] = 0.0;
    ASSERT_TRUE(pair.setSettings(s));
    pair.tick(true);
    renderBins(100, 1.0, 60);
    ASSERT_GT(pair.packet.sequence, 0u);
    // Find the last bin that compressed fully; the next one holds the ramp's first frame.
    int last = -1;
    for (int k = 0; k < 192; ++k)
        if (pair.packet.bins[static_cast<std::size_t>(k)].reduction == 12.0f)
            last = k;
    ASSERT_GE(last, 0);
    ASSERT_LT(last, 191);
    // 12 would be the reduction untouched, 11.875 a fade linear in dB.
    EXPECT_NEAR(pair.packet.bins[static_cast<std::size_t>(last + 1)].reduction, 11.7344, 1e-4);
    if (last + 2 < 192) {
        EXPECT_EQ(pair.packet.bins[static_cast<std::size_t>(last + 2)].reduction, 0.0f);
    }
}

} // namespace
