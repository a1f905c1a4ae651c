#pragma once

#include "sdk/data_exchange.h"
#include "telemetry/packet.h"

#include "pluginterfaces/vst/ivstmessage.h"

#include <cstdint>
#include <mutex>

namespace Steinberg::Vst {
class ComponentBase;
}

namespace olventra::vst3::visual {

// The controller's end of the telemetry transport: announces interest with rising tickets,
// accepts fresh packets of the current interest period from queue blocks and answer messages,
// and hands the newest one to the editor.
//
// All calls come on the UI thread; `lock` still guards the receive state because an answer can
// arrive synchronously from inside the request's send.
class Receiver
{
public:
    // The editor's timer: announces (or withdraws) interest and fills `out` with the newest valid
    // packet. True when `out` received a packet that changes the picture.
    bool poll(const Steinberg::Vst::ComponentBase& connection, bool interest, Packet& out) noexcept;

    static bool isAnswer(Steinberg::Vst::IMessage* message) noexcept;
    Steinberg::tresult receiveAnswer(Steinberg::Vst::IMessage* message) noexcept;

    void queueOpened(Steinberg::Vst::DataExchangeUserContextID context, Steinberg::uint32 blockSize,
                     Steinberg::TBool& dispatchOnBackgroundThread) noexcept;
    void queueClosed(Steinberg::Vst::DataExchangeUserContextID context) noexcept;
    void blocksReceived(Steinberg::Vst::DataExchangeUserContextID context, Steinberg::uint32 numBlocks,
                        const Steinberg::Vst::DataExchangeBlock* blocks, Steinberg::TBool onBackgroundThread) noexcept;

    // After the peer disconnected. Tickets keep rising for the life of the controller.
    void forgetPeer() noexcept;

private:
    // Under `lock`: the packet belongs to the current interest period and is newer, well-formed
    // and recent.
    bool acceptable(std::int64_t packetTicket, const Packet& packet, std::int64_t now) const noexcept;

    bool interested = false;        // the editor currently wants telemetry
    bool fresh = false;             // `latest` has not been handed out yet
    bool queueReady = false;        // the host opened the queue with the expected block size
    std::int64_t firstTicket = 0;   // first ticket of the current interest period
    std::int64_t ticket = 0;        // last ticket issued
    std::uint64_t lastSequence = 0; // of the last packet accepted
    std::int64_t lastBlockTime = 0; // monotonic ms of the last accepted block; 0 = none this period
    std::mutex lock;
    Packet latest{};
};

} // namespace olventra::vst3::visual
