// A threshold ramp renders in runs with a knee edge per frame; the frame-by-frame path is the
// reference. A mono main bus always takes the frame-by-frame path, and a stereo bus given the
// same signal on both channels feeds the engine exactly what the mono bus does, so the two
// outputs must agree bit for bit, watched or not, in both sample sizes.
#include "processor_harness.h"

#include "presets/factory_presets.h"

#include <gtest/gtest.h>

#include <cstring>

namespace olventra::test {
namespace {

// Several points in some blocks, one at the block's first or last frame in others, and blocks
// without automation between them.
void rampThreshold(hosting::ParameterChanges& changes, int32 start, int32 frames)
{
    const int32 block = start / frames;
    switch (block % 5) {
    case 0:
        changes.add(kThreshold, 100, 0.55);
        changes.add(kThreshold, 301, 0.8);
        changes.add(kThreshold, frames - 1, 0.62);
        break;
    case 1:
        changes.add(kThreshold, 0, 0.9);
        break;
    case 2:
        break;
    case 3:
        changes.add(kThreshold, frames - 1, 0.4);
        break;
    default:
        changes.add(kThreshold, 17, 0.75);
        changes.add(kThreshold, 18, 0.7);
        break;
    }
}

template <typename Sample>
void expectRunsMatchFrames(const Settings& settings)
{
    Signal mono = musicSignal(48000, 48000.0);
    mono.right = mono.left;
    std::optional<Signal> outputs[2];
    for (int channels = 1; channels <= 2; ++channels) {
        ProcessorHarness h;
        ASSERT_TRUE(h.start(48000.0, sizeof(Sample) == 4 ? kSample32 : kSample64));
        if (channels == 1) {
            Steinberg::Vst::SpeakerArrangement in[2] = {Steinberg::Vst::SpeakerArr::kMono,
                                                        Steinberg::Vst::SpeakerArr::kStereo};
            Steinberg::Vst::SpeakerArrangement out[1] = {Steinberg::Vst::SpeakerArr::kMono};
            ASSERT_EQ(h->setBusArrangements(in, 2, out, 1), kResultTrue);
        }
        ASSERT_EQ(h.setState(settings), kResultOk);
        outputs[channels - 1] = h.template render<Sample>(mono, 512, rampThreshold, channels);
        ASSERT_TRUE(outputs[channels - 1]);
    }
    for (std::size_t i = 0; i < mono.size(); ++i) {
        ASSERT_EQ(std::memcmp(&outputs[0]->left[i], &outputs[1]->left[i], sizeof(double)), 0)
            << "frame " << i << ": frame by frame " << outputs[0]->left[i] << ", in runs " << outputs[1]->left[i];
    }
}

TEST(ThresholdRampRuns, GiveTheFrameByFrameOutput)
{
    Settings s = presets::startHereSettings;
    expectRunsMatchFrames<float>(s);
    expectRunsMatchFrames<double>(s);
    s[kKnee] = 0.0;
    s[kRatio] = 0.5;
    s[kMix] = 0.6;
    expectRunsMatchFrames<float>(s);
}

} // namespace
} // namespace olventra::test
