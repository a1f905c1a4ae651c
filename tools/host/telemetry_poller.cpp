#include "host/telemetry_poller.h"

#include "host/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace olventra::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

PacketPeaks peaksOf(const vst3::visual::Packet& packet)
{
    PacketPeaks peaks;
    for (const vst3::visual::Bin& bin : packet.bins) {
        peaks.input = std::max({peaks.input, std::abs(double{bin.inLow}), std::abs(double{bin.inHigh})});
        peaks.output = std::max({peaks.output, std::abs(double{bin.outLow}), std::abs(double{bin.outHigh})});
        peaks.reduction = std::max(peaks.reduction, double{bin.reduction});
    }
    return peaks;
}

TelemetryPoller::TelemetryPoller(IEditController& controller, vst3::ITelemetryPoll& poll,
                                 hosting::DataExchangeHost& host)
    : poll_(poll), host_(host)
{
    FUnknownPtr<IDataExchangeReceiver> receiver(&controller);
    receiver_ = receiver;
}

void TelemetryPoller::tick()
{
    if (receiver_)
        host_.deliver(*receiver_);
    interested_ = true;
    poll_.pollTelemetry(true, &packet_);
    note();
}

void TelemetryPoller::stop()
{
    if (receiver_)
        host_.deliver(*receiver_);
    if (!interested_)
        return;
    interested_ = false;
    poll_.pollTelemetry(false, &packet_);
}

// `poll` refreshes the packet even when it reports no change in the picture (a repeated idle
// packet), so a new packet shows as a new sequence number.
void TelemetryPoller::note()
{
    const std::uint64_t sequence = packet_.sequence;
    if (sequence == 0 || sequence == last_)
        return;
    if (received_ == 0)
        first_ = sequence;
    else if (sequence < last_)
        ++backwards_;
    ++received_;
    last_ = sequence;
}

std::string describeNewest(double seconds, const TelemetryPoller& poller)
{
    char time[32];
    std::snprintf(time, sizeof time, "%5.1f s", seconds);
    const vst3::visual::Packet& packet = poller.newest();
    if (packet.sequence == 0)
        return std::string(time) + "  no packet yet";
    const PacketPeaks peaks = peaksOf(packet);
    char reduction[32];
    std::snprintf(reduction, sizeof reduction, "%.2f", peaks.reduction);
    return std::string(time) + "  packet " + std::to_string(packet.sequence) + "  keyed " +
           std::to_string(packet.keyed) + " engaged " + std::to_string(packet.engaged) + " idle " +
           std::to_string(packet.idle) + "  in " + formatDecibels(peaks.input) + " dBFS  out " +
           formatDecibels(peaks.output) + " dBFS  reduction " + reduction + " dB";
}

std::string describeSummary(const TelemetryPoller& poller)
{
    std::string text = "telemetry: " + std::to_string(poller.received()) + " packets received";
    if (poller.received() > 0)
        text += ", sequence " + std::to_string(poller.firstSequence()) + " to " + std::to_string(poller.lastSequence());
    text += ", " + std::to_string(poller.blocksDelivered()) + " queue blocks delivered";
    if (poller.backwards() > 0)
        text += ", " + std::to_string(poller.backwards()) + " out of order";
    return text;
}

} // namespace olventra::host
