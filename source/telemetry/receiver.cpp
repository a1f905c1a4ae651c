#include "telemetry/receiver.h"

#include "platform/monotonic_clock.h"
#include "telemetry/protocol.h"

#include "public.sdk/source/vst/vstcomponentbase.h"

#include <cstring>

namespace olventra::vst3::visual {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

bool flagsValid(const Packet& packet)
{
    return (packet.keyed | packet.engaged | packet.idle) <= 1;
}

// Neither from the future nor older than the editor may show.
bool recent(std::int64_t stamp, std::int64_t now)
{
    return stamp <= now && stamp >= now - oldestPacket;
}

// The part of a packet the editor compares to decide whether a repaint is needed.
bool samePicture(const Packet& a, const Packet& b)
{
    return a.keyed == b.keyed && a.engaged == b.engaged && std::memcmp(&a.bins, &b.bins, sizeof a.bins) == 0;
}

// Everything up to the padding.
constexpr std::size_t packetContent = offsetof(Packet, padding);

} // namespace

bool Receiver::poll(const ComponentBase& connection, bool interest, Packet& out) noexcept
{
    std::int64_t requestTicket = 0;
    bool fallback = true;
    {
        std::lock_guard guard(lock);
        if (interest) {
            ++ticket;
            if (!interested) {
                firstTicket = ticket;
                fresh = false;
                lastSequence = 0;
                lastBlockTime = 0;
            }
        } else {
            if (!interested)
                return false;
            fresh = false;
            ++ticket;
        }
        interested = interest;
        requestTicket = ticket;
        const std::int64_t now = platform::monotonicMilliseconds();
        fallback = !queueReady || lastBlockTime == 0 || now - lastBlockTime > queueSilence;
    }

    // Not under the lock: the answer may be delivered from inside sendMessage.
    IPtr<IMessage> message = owned(connection.allocateMessage());
    if (message) {
        if (IAttributeList* attributes = message->getAttributes()) {
            message->setMessageID(ask);
            if (attributes->setInt(attribute::interest, interest ? 1 : 0) == kResultOk &&
                attributes->setInt(attribute::ticket, requestTicket) == kResultOk &&
                attributes->setInt(attribute::fallback, fallback ? 1 : 0) == kResultOk &&
                attributes->setInt(attribute::split, 1) == kResultOk)
                connection.sendMessage(message);
        }
    }

    std::lock_guard guard(lock);
    if (!interest || !fresh)
        return false;
    fresh = false;
    const std::int64_t now = platform::monotonicMilliseconds();
    if (latest.sequence == 0 || !flagsValid(latest) || !recent(latest.stamp, now))
        return false;
    const bool unchanged = latest.idle == 1 && out.sequence != 0 && samePicture(out, latest);
    std::memcpy(static_cast<void*>(&out), &latest, packetContent);
    return !unchanged;
}

bool Receiver::isAnswer(IMessage* message) noexcept
{
    if (!message)
        return false;
    const char* id = message->getMessageID();
    return id != nullptr && std::strcmp(id, answer) == 0;
}

tresult Receiver::receiveAnswer(IMessage* message) noexcept
{
    IAttributeList* attributes = message ? message->getAttributes() : nullptr;
    int64 answerTicket = 0;
    if (!attributes || attributes->getInt(attribute::ticket, answerTicket) != kResultOk)
        return kInvalidArgument;

    Packet packet;
    auto* bytes = reinterpret_cast<unsigned char*>(&packet);
    const void* whole = nullptr;
    uint32 wholeSize = 0;
    const void* first = nullptr;
    uint32 firstSize = 0;
    const void* second = nullptr;
    uint32 secondSize = 0;
    if (attributes->getBinary(attribute::packet, whole, wholeSize) == kResultOk && whole && wholeSize == packetBytes) {
        std::memcpy(bytes, whole, packetBytes);
    } else if (attributes->getBinary(attribute::packetA, first, firstSize) == kResultOk && first &&
               firstSize == halfPacket && attributes->getBinary(attribute::packetB, second, secondSize) == kResultOk &&
               second && secondSize == halfPacket) {
        std::memcpy(bytes, first, halfPacket);
        std::memcpy(bytes + halfPacket, second, halfPacket);
    } else {
        return kInvalidArgument;
    }

    std::lock_guard guard(lock);
    if (!acceptable(answerTicket, packet, platform::monotonicMilliseconds()))
        return kResultFalse;
    lastSequence = packet.sequence;
    latest = packet;
    fresh = true;
    return kResultOk;
}

void Receiver::queueOpened(DataExchangeUserContextID context, uint32 blockSize,
                           TBool& dispatchOnBackgroundThread) noexcept
{
    // Blocks are wanted on the UI thread, where the editor polls.
    dispatchOnBackgroundThread = 0;
    if (context != queueContext)
        return;
    std::lock_guard guard(lock);
    lastBlockTime = 0;
    queueReady = blockSize == blockBytes;
}

void Receiver::queueClosed(DataExchangeUserContextID context) noexcept
{
    if (context != queueContext)
        return;
    std::lock_guard guard(lock);
    queueReady = false;
    lastBlockTime = 0;
}

void Receiver::blocksReceived(DataExchangeUserContextID context, uint32 numBlocks, const DataExchangeBlock* blocks,
                              TBool onBackgroundThread) noexcept
{
    if (onBackgroundThread || !blocks || context != queueContext)
        return;
    std::lock_guard guard(lock);
    if (!queueReady)
        return;
    const std::int64_t now = platform::monotonicMilliseconds();
    for (uint32 i = 0; i < numBlocks; ++i) {
        const DataExchangeBlock& block = blocks[i];
        if (!block.data || block.size < blockBytes)
            continue;
        const auto* bytes = static_cast<const unsigned char*>(block.data);
        std::int64_t blockTicket = 0;
        std::memcpy(&blockTicket, bytes, ticketBytes);
        Packet packet;
        std::memcpy(static_cast<void*>(&packet), bytes + ticketBytes, packetBytes);
        if (!acceptable(blockTicket, packet, now))
            continue;
        lastSequence = packet.sequence;
        latest = packet;
        fresh = true;
        lastBlockTime = now;
    }
}

void Receiver::forgetPeer() noexcept
{
    std::lock_guard guard(lock);
    interested = false;
    fresh = false;
    queueReady = false;
    lastSequence = 0;
    lastBlockTime = 0;
}

bool Receiver::acceptable(std::int64_t packetTicket, const Packet& packet, std::int64_t now) const noexcept
{
    return interested && firstTicket <= packetTicket && packetTicket <= ticket && packet.sequence > lastSequence &&
           flagsValid(packet) && recent(packet.stamp, now);
}

} // namespace olventra::vst3::visual
