#pragma once

#include "hosting/data_exchange_host.h"

#include "controller/telemetry_poll.h"
#include "telemetry/packet.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "sdk/data_exchange.h"

#include <cstdint>
#include <string>

namespace olventra::host {

// The loudest moments of one packet's second: largest |input| and |output| sample (linear) and
// the largest gain reduction in dB, over all its bins.
struct PacketPeaks {
    double input = 0.0;
    double output = 0.0;
    double reduction = 0.0;
};

PacketPeaks peaksOf(const vst3::visual::Packet& packet);

// What the plug-in's editor does on its timer, done by the host's UI thread: each tick hands the
// host's data-exchange blocks to the controller and polls the controller for the newest packet.
// `poll` is the controller's telemetry interface, asked of the controller through queryInterface.
class TelemetryPoller
{
public:
    TelemetryPoller(Steinberg::Vst::IEditController& controller, vst3::ITelemetryPoll& poll,
                    hosting::DataExchangeHost& host);

    // One UI tick with interest.
    void tick();
    // Delivers what the host still holds and withdraws the interest (once).
    void stop();

    // The newest packet handed out; sequence 0 until the first.
    const vst3::visual::Packet& newest() const { return packet_; }
    // Distinct packets handed out, and the sequence numbers of the first and the last.
    std::uint64_t received() const { return received_; }
    std::uint64_t firstSequence() const { return first_; }
    std::uint64_t lastSequence() const { return last_; }
    // Packets handed out with a sequence below an earlier one (never, when the transport works).
    std::uint64_t backwards() const { return backwards_; }
    std::uint64_t blocksDelivered() const { return host_.blocksDelivered(); }

private:
    void note();

    vst3::ITelemetryPoll& poll_;
    hosting::DataExchangeHost& host_;
    Steinberg::IPtr<Steinberg::Vst::IDataExchangeReceiver> receiver_; // null: the controller takes no blocks
    vst3::visual::Packet packet_{};
    bool interested_ = false;
    std::uint64_t received_ = 0;
    std::uint64_t first_ = 0;
    std::uint64_t last_ = 0;
    std::uint64_t backwards_ = 0;
};

// "  2.0 s  packet 61  keyed 0 engaged 1 idle 0  in -1.00 dBFS  out -4.12 dBFS  reduction 3.45 dB",
// or "  2.0 s  no packet yet".
std::string describeNewest(double seconds, const TelemetryPoller& poller);

// "telemetry: 58 packets received, sequence 1 to 61, 40 queue blocks delivered".
std::string describeSummary(const TelemetryPoller& poller);

} // namespace olventra::host
