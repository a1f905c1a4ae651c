#include "telemetry/sender.h"

#include "platform/monotonic_clock.h"
#include "telemetry/protocol.h"

#include "public.sdk/source/vst/vstcomponentbase.h"

#include <cstring>

namespace olventra::vst3::visual {

using namespace Steinberg;
using namespace Steinberg::Vst;

bool Sender::capturing(std::int64_t now, Snapshot& snapshot) const noexcept
{
    // The ticket is read before the stream: a new ticket is written only after the stream was
    // zeroed, so a new ticket is never paired with an old stream.
    const std::int64_t ticket = streamTicket.load();
    const bool fallback = wantFallback.load();
    const std::uint64_t id = stream.load();
    if (id == 0 || interestUntil.load() < now)
        return false;
    snapshot = Snapshot{id, ticket, fallback};
    return true;
}

void Sender::publish(std::uint64_t streamId, std::int64_t ticket, bool fallback, const Packet& packet) noexcept
{
    if (exchange) {
        DataExchangeBlock block{nullptr, 0, InvalidDataExchangeBlockID};
        if (exchange->lockBlock(queue, &block) == kResultOk) {
            const bool fits = block.data != nullptr && block.size >= blockBytes;
            if (fits) {
                auto* bytes = static_cast<unsigned char*>(block.data);
                std::memcpy(bytes, &ticket, ticketBytes);
                std::memcpy(bytes + ticketBytes, &packet, packetBytes);
            }
            exchange->freeBlock(queue, block.blockID, fits ? 1 : 0);
        }
        if (!fallback)
            return;
    }
    mailbox.post(streamId, packet);
}

bool Sender::isRequest(IMessage* message) noexcept
{
    if (!message)
        return false;
    const char* id = message->getMessageID();
    return id != nullptr && std::strcmp(id, ask) == 0;
}

tresult Sender::handleRequest(IMessage* request, const ComponentBase& connection) noexcept
{
    IAttributeList* attributes = request ? request->getAttributes() : nullptr;
    if (!attributes)
        return kInvalidArgument;
    int64 interest = 0;
    int64 ticket = 0;
    if (attributes->getInt(attribute::interest, interest) != kResultOk ||
        attributes->getInt(attribute::ticket, ticket) != kResultOk || ticket < 1 ||
        static_cast<std::uint64_t>(interest) > 1)
        return kInvalidArgument;
    int64 value = 0;
    const bool fallback = attributes->getInt(attribute::fallback, value) != kResultOk || value != 0;
    const bool split = attributes->getInt(attribute::split, value) == kResultOk && value == 1;

    Packet packet;
    {
        std::lock_guard guard(telemetryLock);
        if (ticket <= lastTicket)
            return kResultFalse; // stale or repeated
        lastTicket = ticket;

        if (interest == 0) {
            stream.store(0);
            return kResultOk;
        }

        const std::int64_t now = platform::monotonicMilliseconds();
        const std::int64_t previousUntil = interestUntil.exchange(now + interestHold);
        wantFallback.store(fallback);
        if (stream.load() == 0 || previousUntil < now) {
            // A new interest period: the history rebinds and starts empty at its next block.
            stream.store(0);
            streamTicket.store(ticket);
            if (++generation == 0)
                generation = 1;
            stream.store(generation);
        }
        if (!fallback)
            return kResultOk;

        const Mailbox::Slot* slot = mailbox.take();
        if (!slot || slot->stream != stream.load())
            return kResultOk; // nothing new, or left over from an earlier stream
        packet = slot->packet;
    }

    IPtr<IMessage> message = owned(connection.allocateMessage());
    if (!message)
        return kResultFalse;
    IAttributeList* out = message->getAttributes();
    if (!out)
        return kResultFalse;
    message->setMessageID(answer);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&packet);
    const bool filled = out->setInt(attribute::ticket, ticket) == kResultOk &&
                        (split ? out->setBinary(attribute::packetA, bytes, halfPacket) == kResultOk &&
                                     out->setBinary(attribute::packetB, bytes + halfPacket, halfPacket) == kResultOk
                               : out->setBinary(attribute::packet, bytes, packetBytes) == kResultOk);
    if (!filled)
        return kResultFalse;
    return connection.sendMessage(message);
}

void Sender::openQueue(FUnknown* hostContext, IAudioProcessor* processor, bool connected) noexcept
{
    if (exchange || !connected || !hostContext)
        return;
    FUnknownPtr<IDataExchangeHandler> handler(hostContext);
    if (!handler)
        return;
    DataExchangeQueueID id = InvalidDataExchangeQueueID;
    if (handler->openQueue(processor, blockBytes, queueBlocks, blockAlignment, queueContext, &id) != kResultOk ||
        id == InvalidDataExchangeQueueID)
        return;
    exchange = handler;
    queue = id;
}

void Sender::closeQueue() noexcept
{
    if (exchange) {
        exchange->closeQueue(queue);
        exchange = nullptr;
    }
    queue = InvalidDataExchangeQueueID;
}

void Sender::forgetPeer() noexcept
{
    std::lock_guard guard(telemetryLock);
    lastTicket = 0;
    streamTicket.store(0);
    stream.store(0);
}

} // namespace olventra::vst3::visual
