#pragma once

#include "sdk/data_exchange.h"
#include "telemetry/mailbox.h"
#include "telemetry/packet.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Steinberg::Vst {
class ComponentBase;
}

namespace olventra::vst3::visual {

// The processor's end of the telemetry transport: the subscription that the controller's
// requests keep alive, the data-exchange queue, and the mailbox that answers requests.
//
// Threads: `capturing` and `publish` run on the audio thread and take no lock. Requests and
// disconnection run on the thread that delivers messages, serialised by `telemetryLock`.
// The queue is opened and closed by activation and disconnection, which hosts never run while
// processing.
class Sender
{
public:
    // The subscription. Written under `telemetryLock`, read by the audio thread. A new stream is
    // published as stream = 0, streamTicket = ticket, stream = id.
    std::atomic<std::uint64_t> stream{0};       // current stream id; 0 = none
    std::atomic<std::int64_t> streamTicket{0};  // ticket of the request that opened `stream`
    std::atomic<std::int64_t> interestUntil{0}; // monotonic ms until which interest holds
    std::atomic<bool> wantFallback{true};       // the last interest request asked for messages

    // What one processing block captures for.
    struct Snapshot {
        std::uint64_t stream = 0;
        std::int64_t ticket = 0;
        bool fallback = true;
    };

    Sender() = default;
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // Audio thread, once per block: true when a stream is open and interest holds at `now`.
    bool capturing(std::int64_t now, Snapshot& snapshot) const noexcept;

    // Audio thread: sends one packet as a queue block and, when messages are wanted or there is
    // no queue, leaves it in the mailbox for the next request.
    void publish(std::uint64_t streamId, std::int64_t ticket, bool fallback, const Packet& packet) noexcept;

    static bool isRequest(Steinberg::Vst::IMessage* message) noexcept;

    // Handles an interest request (`isRequest` is true) and answers it through `connection`.
    Steinberg::tresult handleRequest(Steinberg::Vst::IMessage* request,
                                     const Steinberg::Vst::ComponentBase& connection) noexcept;

    // Activation: asks the host for a data-exchange queue when the processor is connected and
    // the host offers the service. Without one, the mailbox alone carries packets.
    void openQueue(Steinberg::FUnknown* hostContext, Steinberg::Vst::IAudioProcessor* processor,
                   bool connected) noexcept;
    void closeQueue() noexcept;
    bool queueOpen() const noexcept { return exchange != nullptr; }

    // After the peer disconnected: a new peer starts its tickets afresh and must open a new stream.
    void forgetPeer() noexcept;

private:
    Steinberg::IPtr<Steinberg::Vst::IDataExchangeHandler> exchange;
    Steinberg::Vst::DataExchangeQueueID queue = Steinberg::Vst::InvalidDataExchangeQueueID;

    std::mutex telemetryLock;
    std::int64_t lastTicket = 0;  // highest request ticket accepted
    std::uint64_t generation = 0; // source of stream ids
    Mailbox mailbox;

    static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<std::int64_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free);
};

} // namespace olventra::vst3::visual
