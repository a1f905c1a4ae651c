// Starting processing clears the detector: a held reduction from before a pause must not touch
// the first frames after it.
#include "processor_harness.h"

#include <gtest/gtest.h>

namespace olventra::test {
namespace {

// Threshold -40 dB, 4:1, instant attack and a 1000 ms release: a loud passage leaves a long-held
// reduction behind.
Settings slowRelease()
{
    Settings s = defaultSettings;
    s[kThreshold] = 0.5;    // -40 dB
    s[kRatio] = 3.0 / 39.0; // 4:1
    s[kKnee] = 0.0;
    s[kAttack] = 0.0;
    s[kRelease] = 0.1; // 1000 ms
    return s;
}

// Half a second at 0 dBFS, optionally a processing restart, then -60 dBFS; the first output frame.
double firstQuietOutput(bool restart)
{
    ProcessorHarness h;
    EXPECT_TRUE(h.start());
    EXPECT_EQ(h.setState(slowRelease()), kResultOk);
    EXPECT_TRUE(h.render<float>(constantSignal(24000, 1.0, 1.0), 512).has_value());
    if (restart) {
        EXPECT_EQ(h->setProcessing(false), kResultOk);
        EXPECT_EQ(h->setProcessing(true), kResultOk);
    }
    const auto quiet = h.render<float>(constantSignal(64, 0.001, 0.001), 64);
    EXPECT_TRUE(quiet.has_value());
    return quiet ? quiet->left[0] : 0.0;
}

TEST(ProcessingRestart, SetProcessingClearsTheDetector)
{
    const double input = static_cast<double>(0.001f);
    EXPECT_EQ(firstQuietOutput(true), input);
    // Without the restart the held reduction is still there, so the check above means something.
    EXPECT_LT(firstQuietOutput(false), input * 0.5);
}

} // namespace
} // namespace olventra::test
