#pragma once

// The processor and the controller as a host runs them: both initialised with the fake host,
// connected through proxies that deliver messages synchronously, optionally with the host's
// data-exchange queue, rendering stereo audio with a stereo key.

#include "fake_host.h"

#include "controller/controller.h"
#include "hosting/audio_buffers.h"
#include "params/settings.h"
#include "params/state_stream.h"
#include "processor/processor.h"
#include "telemetry/packet.h"
#include "telemetry/protocol.h"

#include "public.sdk/source/common/memorystream.h"

#include <cstddef>
#include <cstdint>

namespace telemetry_test {

class PluginPair
{
public:
    static constexpr Steinberg::int32 maxBlock = 512;

    Steinberg::IPtr<FakeHost> host = Steinberg::owned(new FakeHost);
    Steinberg::IPtr<FakeExchange> exchange = Steinberg::owned(new FakeExchange(3));
    Steinberg::IPtr<olventra::vst3::Processor> processor = Steinberg::owned(new olventra::vst3::Processor);
    Steinberg::IPtr<olventra::vst3::Controller> controller = Steinberg::owned(new olventra::vst3::Controller);
    Steinberg::IPtr<Peer> toController = Steinberg::owned(new Peer); // the processor's peer
    Steinberg::IPtr<Peer> toProcessor = Steinberg::owned(new Peer);  // the controller's peer
    olventra::hosting::AudioBuffers buffers{{2, 2}, {2}, maxBlock, Steinberg::Vst::kSample32};
    Steinberg::Vst::ProcessData data{};
    olventra::vst3::visual::Packet packet{}; // the editor's copy
    double sampleRate = 48000.0;

    PluginPair()
    {
        toController->forward = [this](Steinberg::Vst::IMessage* m) { return controller->notify(m); };
        toProcessor->forward = [this](Steinberg::Vst::IMessage* m) { return processor->notify(m); };
        exchange->receiver = controller;
    }

    // initialize and connect both halves; set up and start processing.
    bool start(bool withQueue, double rate = 48000.0, Steinberg::int32 mode = Steinberg::Vst::kRealtime)
    {
        sampleRate = rate;
        host->exchange = withQueue ? exchange.get() : nullptr;
        using namespace Steinberg;
        if (processor->initialize(host) != kResultOk || controller->initialize(host) != kResultOk)
            return false;
        if (processor->connect(toController) != kResultOk || controller->connect(toProcessor) != kResultOk)
            return false;
        if (processor->activateBus(Vst::kAudio, Vst::kInput, 1, true) != kResultOk)
            return false;
        Vst::SpeakerArrangement ins[2] = {Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo};
        Vst::SpeakerArrangement outs[1] = {Vst::SpeakerArr::kStereo};
        if (processor->setBusArrangements(ins, 2, outs, 1) != kResultTrue)
            return false;
        data.processMode = mode;
        return resume(rate);
    }

    bool resume(double rate)
    {
        using namespace Steinberg;
        sampleRate = rate;
        Vst::ProcessSetup setup{data.processMode, Vst::kSample32, maxBlock, rate};
        return processor->setupProcessing(setup) == kResultOk && processor->setActive(true) == kResultOk &&
               processor->setProcessing(true) == kResultOk;
    }

    void stop()
    {
        processor->setProcessing(false);
        processor->setActive(false);
    }

    void shutDown()
    {
        stop();
        processor->disconnect(toController);
        controller->disconnect(toProcessor);
        processor->terminate();
        controller->terminate();
    }

    bool setSettings(const olventra::Settings& settings)
    {
        Steinberg::IPtr<Steinberg::MemoryStream> stream = Steinberg::owned(new Steinberg::MemoryStream);
        if (!olventra::vst3::write(stream, settings))
            return false;
        stream->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
        return processor->setState(stream) == Steinberg::kResultOk;
    }

    // One block of constant levels on the main input and, unless left out, the key.
    bool process(Steinberg::int32 frames, double level, double keyLevel = 0.0, bool keyBus = true)
    {
        for (Steinberg::int32 c = 0; c < 2; ++c) {
            float* in = buffers.channel32(Steinberg::Vst::kInput, 0, c);
            float* key = buffers.channel32(Steinberg::Vst::kInput, 1, c);
            for (Steinberg::int32 i = 0; i < frames; ++i) {
                in[i] = static_cast<float>(c == 0 ? level : -level);
                key[i] = static_cast<float>(keyLevel);
            }
        }
        buffers.attach(data, frames);
        if (!keyBus)
            data.numInputs = 1;
        return processor->process(data) == Steinberg::kResultOk;
    }

    // The editor's tick: the host delivers queued blocks, then the editor polls.
    bool tick(bool interest = true)
    {
        exchange->deliver();
        return olventra::vst3::Controller::poll(controller, interest, packet);
    }

    // How many answers the processor has sent the controller by message.
    std::size_t answers() const
    {
        std::size_t count = 0;
        for (const Recorded& r : toController->received)
            count += r.id == olventra::vst3::visual::answer;
        return count;
    }
};

} // namespace telemetry_test
