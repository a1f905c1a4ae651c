#pragma once

#include "engine/clean_reference.h"
#include "engine/frame.h"
#include "params/settings.h"
#include "processor/queue.h"
#include "processor/settings_hand_over.h"
#include "processor/telemetry_history.h"
#include "sdk/audio_effect.h"
#include "telemetry/packet.h"
#include "telemetry/sender.h"

#include <array>
#include <cstdint>

namespace olventra::vst3 {

template <typename Sample>
struct Block;

// The plug-in's audio component: three buses, the compressor engine, sample-accurate automation,
// the 2 ms bypass cross-fade with exact bypass after it, and the lock-free settings hand-overs
// between the host's threads and the audio thread. While an editor watches, it condenses what it
// renders into telemetry packets for the controller.
class Processor : public sdk::AudioEffect
{
public:
    // The factory's creation function; returns the audio-processor interface, or nullptr.
    static Steinberg::FUnknown* create(void* context);

    Processor();
    ~Processor() override;

    //---IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;

    //---IConnectionPoint: the connection to the controller carries telemetry only.
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

    //---IComponent
    Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                              Steinberg::int32 index, Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* stream) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* stream) override;

    //---IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;

    // Audio thread: hands one telemetry packet to the controller, as a queue block and, when the
    // controller asks for messages or there is no queue, through the mailbox.
    void publishVisual(unsigned long long stream, long long ticket, bool fallback, const visual::Packet& packet);

    // Read-only views for tools and tests; not for the audio thread's peers while it runs.
    const CleanReference& engine() const { return engine_; }
    const Settings& appliedSettings() const { return applied_; }
    std::uint32_t rampLength() const { return rampLength_; }
    std::uint32_t rampCounter() const { return rampCounter_; }
    bool bypassEngaged() const { return bypassEngaged_; }

    OBJ_METHODS(Processor, sdk::AudioEffect)
    REFCOUNT_METHODS(sdk::AudioEffect)

private:
    using Cursors = std::array<Queue, parameterCount>;
    // The parameters a block automates, in ID order.
    struct AutomatedList {
        std::array<std::uint8_t, parameterCount> ids;
        std::size_t count = 0;
    };

    // The block renderer (block_renderer.cpp): binds the buffers and takes the cheapest path
    // that gives the per-frame step's bits. Non-zero when the buses do not match.
    template <typename Sample, bool SampleAccurate>
    std::int32_t render(Steinberg::Vst::ProcessData& data, Cursors& cursors, Settings& working, bool telemetry);
    // Settings fixed for the whole block: exact bypass, runs, the steady loop or the cross-fade.
    template <typename Sample>
    void renderStatic(Block<Sample>& block, std::int32_t frames, Settings& working, bool telemetry);
    // Automation in the block: the threshold ramp's runs, else frame by frame.
    template <typename Sample>
    void renderAutomated(Block<Sample>& block, std::int32_t frames, Cursors& cursors, Settings& working,
                         bool telemetry);
    // Stereo in and out without a key in use: the engine renders runs of frames in two passes
    // (detector, then the gain computer over the whole run). `thresholdsOf(start, count)` gives a
    // run's threshold per frame while the threshold ramps, else null.
    template <typename Sample, bool Metering, typename ThresholdsOf>
    void renderRuns(Block<Sample>& block, std::int32_t frames, ThresholdsOf& thresholdsOf);
    // No cross-fade running and none can start: every frame is the engine's own step.
    template <typename Sample, bool Metering>
    void renderSteadyFrames(Block<Sample>& block, std::int32_t frames);
    // Frame by frame through renderFrame, with the bypass cross-fade.
    template <typename Sample>
    void renderFrames(Block<Sample>& block, std::int32_t frames, bool telemetry);
    // Frame by frame under automation: the cursors move each frame and apply() follows them.
    template <typename Sample>
    void renderAutomatedFrames(Block<Sample>& block, std::int32_t frames, Cursors& cursors,
                               const AutomatedList& automated, Settings& working, bool telemetry);
    // The threshold ramping alone over a steady engine whose detector ignores the threshold.
    template <typename Sample>
    void renderThresholdRamp(Block<Sample>& block, std::int32_t frames, Queue& cursor, Settings& working,
                             bool telemetry);
    // Whether a block can take the runs: stereo in and out, no key in use, and none expected.
    template <typename Sample>
    bool rendersPlainStereo(const Block<Sample>& block) const;

    void apply(const Settings& settings);
    bool onlyThresholdDiffers(const Settings& settings) const;
    void retune(const Settings& settings, bool bypass);
    Frame renderFrame(Stereo input, Key key, bool meter);

    // Audio thread: a newer state from setState replaces the current settings.
    void takeInbound();
    // Host side: the audio thread's settings if they derive from the last set state, else that state.
    Settings newestSettings();

    // The telemetry capture gate, decided once per block: true only while a subscription wants
    // frames. While it is true every frame is metered and handed to captureFrame, and exact
    // bypass still renders through the engine so that the history sees it.
    bool telemetryActive(const Steinberg::Vst::ProcessData& data);
    // Realtime rendering with a telemetry stream open: the gate needs its clock read.
    bool telemetryWanted(const Steinberg::Vst::ProcessData& data) const;
    // Exact bypass, settled and with nothing to capture: the bus check and one copy per channel.
    template <typename Sample>
    Steinberg::tresult copySettledBypass(Steinberg::Vst::ProcessData& data);
    // Per-frame telemetry hand-off, called only while the gate is open.
    void captureFrame(const Stereo& input, const Frame& frame, const Key& key);
    void publishCaptured(std::uint64_t stream, const visual::Packet& packet);
    // The same for a run of frames rendered without a key (reductions in runReductions_).
    template <typename Sample>
    void captureRun(const Sample* inLeft, const Sample* inRight, const Sample* outLeft, const Sample* outRight,
                    std::int32_t count);
    // Where a run's input is kept while the engine renders over it in place.
    template <typename Sample>
    std::array<std::array<Sample, CleanReference::kRunFrames>, 2>& keptInput()
    {
        if constexpr (sizeof(Sample) == sizeof(float)) {
            return keptInput32_;
        } else {
            return keptInput64_;
        }
    }

    // Engine
    CleanReference engine_;

    // Host set-up
    double sampleRate_ = 48000.0;
    bool mainStereo_ = true;
    bool keyStereo_ = true;
    bool keyActive_ = false;

    // Bypass ramp
    std::uint32_t rampLength_ = 96;
    std::uint32_t rampCounter_ = 96;
    double rampReciprocal_ = 1.0 / 96.0;
    bool bypassEngaged_ = false; // the engine is configured with bypass on

    // Settings
    Settings applied_ = defaultSettings;      // what the engine is configured with
    Settings current_ = defaultSettings;      // as automation left them on the audio thread
    Settings lastSetState_ = defaultSettings; // the newest value given to setState
    bool settingsPending_ = true;             // current_ may differ from applied_
    std::uint64_t lastSetSequence_ = 1;

    // Hand-overs: host thread -> audio thread, and back.
    SettingsHandOver inbound_;
    std::uint64_t lastTakenSequence_ = 0; // of the state the audio thread last took
    SettingsHandOver outbound_;

    // Audio thread: the automation cursors of the block being processed.
    Cursors cursors_{};

    // Telemetry: the subscription, queue and mailbox; the history the audio thread fills; and
    // what the current block captures for (stream, ticket and fallback, read once per block).
    visual::Sender telemetry_;
    visual::History history_;
    visual::Sender::Snapshot capture_;
    // Audio thread: the input and the reductions of a run while it is captured.
    std::array<std::array<float, CleanReference::kRunFrames>, 2> keptInput32_{};
    std::array<std::array<double, CleanReference::kRunFrames>, 2> keptInput64_{};
    std::array<double, CleanReference::kRunFrames> runReductions_{};
    std::array<float, CleanReference::kRunFrames> runThresholds_{};
};

} // namespace olventra::vst3
