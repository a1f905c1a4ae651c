// The processor's steady block loops against the engine's own step: rendering through process()
// must give exactly the bits of driving the engine frame by frame, with or without a key that the
// engine does not listen to, in both sample sizes.
#include "processor_harness.h"

#include "engine/clean_reference.h"
#include "params/decode.h"
#include "presets/factory_presets.h"

#include <gtest/gtest.h>

namespace olventra::test {
namespace {

struct BitsCase {
    const char* name;
    void (*adjust)(Settings&);
};

class ProcessorEngineBits : public testing::TestWithParam<BitsCase>
{};

template <typename Sample>
void expectEngineBits(const Settings& settings, bool withKey)
{
    const Signal input = musicSignal(9000, 48000.0);
    const Signal key = constantSignal(9000, 0.9, -0.9);
    ProcessorHarness h;
    ASSERT_TRUE(h.start(48000.0, sizeof(Sample) == 4 ? kSample32 : kSample64));
    ASSERT_EQ(h.setState(settings), kResultOk);
    const auto out = h.template render<Sample>(input, 512, {}, 2, withKey ? &key : nullptr);
    ASSERT_TRUE(out);

    // As the processor goes: activated with the defaults, then the state arrives as a change
    // (so Style and Key Low Cut fade in rather than start engaged).
    CleanReference engine;
    ASSERT_TRUE(engine.configure(48000.0, vst3::decode(defaultSettings), true));
    ASSERT_TRUE(engine.configure(48000.0, vst3::decode(settings), false));
    for (std::size_t i = 0; i < input.size(); ++i) {
        // The processor reads the host's samples, so the engine gets them at the same precision.
        const Stereo in{static_cast<double>(static_cast<Sample>(input.left[i])),
                        static_cast<double>(static_cast<Sample>(input.right[i]))};
        const Frame f = engine.step(in, {}, false);
        ASSERT_TRUE(sameBits(static_cast<Sample>(out->left[i]), static_cast<Sample>(f.out.left))) << "frame " << i;
        ASSERT_TRUE(sameBits(static_cast<Sample>(out->right[i]), static_cast<Sample>(f.out.right))) << "frame " << i;
    }
}

TEST_P(ProcessorEngineBits, SteadyBlocksAreTheEnginesOwnFrames)
{
    Settings s = presets::startHereSettings;
    GetParam().adjust(s);
    expectEngineBits<float>(s, false);
    expectEngineBits<double>(s, false);
    expectEngineBits<float>(s, true);
    expectEngineBits<double>(s, true);
}

INSTANTIATE_TEST_SUITE_P(Settings, ProcessorEngineBits,
                         testing::Values(BitsCase{"start_here", [](Settings&) {}},
                                         BitsCase{"key_low_cut_level",
                                                  [](Settings& s) {
                                                      s[kKeyLowCut] = 0.25;
                                                      s[kStyle] = 1.0;
                                                  }},
                                         BitsCase{"half_mix_makeup",
                                                  [](Settings& s) {
                                                      s[kMix] = 0.5;
                                                      s[kMakeup] = makeupFor(4.0);
                                                  }},
                                         BitsCase{"hard_fast",
                                                  [](Settings& s) {
                                                      s[kKnee] = 0.0;
                                                      s[kAttack] = 0.0;
                                                      s[kRange] = 1.0;
                                                  }}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace olventra::test
