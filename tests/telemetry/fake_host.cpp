#include "fake_host.h"

#include "telemetry/protocol.h"

#include <algorithm>
#include <cstring>

namespace telemetry_test {

using namespace Steinberg;
using namespace Steinberg::Vst;
namespace visual = olventra::vst3::visual;

namespace {

// Forwards to the message's own list until the allowed writes are used up.
class CountingAttributes : public olventra::hosting::RefCounted<IAttributeList>
{
public:
    CountingAttributes(IAttributeList* list, int allowed) : list(list), left(allowed) {}

    tresult PLUGIN_API setInt(AttrID id, int64 value) override
    {
        return take() ? list->setInt(id, value) : kResultFalse;
    }
    tresult PLUGIN_API getInt(AttrID id, int64& value) override { return list->getInt(id, value); }
    tresult PLUGIN_API setFloat(AttrID id, double value) override
    {
        return take() ? list->setFloat(id, value) : kResultFalse;
    }
    tresult PLUGIN_API getFloat(AttrID id, double& value) override { return list->getFloat(id, value); }
    tresult PLUGIN_API setString(AttrID id, const TChar* text) override
    {
        return take() ? list->setString(id, text) : kResultFalse;
    }
    tresult PLUGIN_API getString(AttrID id, TChar* text, uint32 size) override
    {
        return list->getString(id, text, size);
    }
    tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 size) override
    {
        return take() ? list->setBinary(id, data, size) : kResultFalse;
    }
    tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& size) override
    {
        return list->getBinary(id, data, size);
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override { return answer(iid, obj); }

private:
    bool take() { return left-- > 0; }
    IAttributeList* list;
    int left;
};

} // namespace

FaultyMessage::FaultyMessage(int writesAllowed)
{
    if (writesAllowed != withoutAttributes) {
        limited = owned(static_cast<IAttributeList*>(new CountingAttributes(message->getAttributes(), writesAllowed)));
        attributes = limited;
    }
}

tresult PLUGIN_API FakeHost::createInstance(TUID cid, TUID iid, void** obj)
{
    if (FUID::fromTUID(cid) == IMessage::iid) {
        switch (allocation) {
        case Allocation::none:
            *obj = nullptr;
            return kResultFalse;
        case Allocation::withoutAttributes:
            *obj = static_cast<IMessage*>(new FaultyMessage(FaultyMessage::withoutAttributes));
            return kResultOk;
        case Allocation::limitedAttributes:
            *obj = static_cast<IMessage*>(new FaultyMessage(attributeWritesAllowed));
            return kResultOk;
        case Allocation::normal:
            break;
        }
    }
    return host->createInstance(cid, iid, obj);
}

tresult PLUGIN_API FakeHost::queryInterface(const TUID iid, void** obj)
{
    if (exchange && FUnknownPrivate::iidEqual(iid, IDataExchangeHandler::iid)) {
        exchange->addRef();
        *obj = exchange;
        return kResultOk;
    }
    return answer(iid, obj);
}

std::optional<std::int64_t> Recorded::integer(const std::string& name) const
{
    const auto found = ints.find(name);
    if (found == ints.end())
        return std::nullopt;
    return found->second;
}

std::optional<visual::Packet> Recorded::packet() const
{
    visual::Packet packet;
    auto* bytes = reinterpret_cast<unsigned char*>(&packet);
    const auto whole = binaries.find(visual::attribute::packet);
    if (whole != binaries.end() && whole->second.size() == visual::packetBytes) {
        std::memcpy(bytes, whole->second.data(), visual::packetBytes);
        return packet;
    }
    const auto a = binaries.find(visual::attribute::packetA);
    const auto b = binaries.find(visual::attribute::packetB);
    if (a != binaries.end() && b != binaries.end() && a->second.size() == visual::halfPacket &&
        b->second.size() == visual::halfPacket) {
        std::memcpy(bytes, a->second.data(), visual::halfPacket);
        std::memcpy(bytes + visual::halfPacket, b->second.data(), visual::halfPacket);
        return packet;
    }
    return std::nullopt;
}

Recorded record(IMessage* message)
{
    Recorded result;
    if (const char* id = message->getMessageID())
        result.id = id;
    IAttributeList* attributes = message->getAttributes();
    if (!attributes)
        return result;
    for (const char* name : {visual::attribute::interest, visual::attribute::ticket, visual::attribute::fallback,
                             visual::attribute::split}) {
        int64 value = 0;
        if (attributes->getInt(name, value) == kResultOk)
            result.ints[name] = value;
    }
    for (const char* name : {visual::attribute::packet, visual::attribute::packetA, visual::attribute::packetB}) {
        const void* data = nullptr;
        uint32 size = 0;
        if (attributes->getBinary(name, data, size) == kResultOk && data) {
            const auto* begin = static_cast<const unsigned char*>(data);
            result.binaries[name].assign(begin, begin + size);
        }
    }
    return result;
}

tresult PLUGIN_API Peer::notify(IMessage* message)
{
    received.push_back(record(message));
    return forward ? forward(message) : kResultOk;
}

tresult PLUGIN_API FakeExchange::openQueue(IAudioProcessor* processor, uint32 blockSize, uint32 numBlocks,
                                           uint32 alignment, DataExchangeUserContextID userContextID,
                                           DataExchangeQueueID* outID)
{
    ++opens;
    openedFor = processor;
    requestedSize = blockSize;
    requestedBlocks = numBlocks;
    requestedAlignment = alignment;
    context = userContextID;
    if (failOpen || open)
        return kResultFalse;
    if (answerInvalidId) {
        *outID = InvalidDataExchangeQueueID;
        return kResultOk;
    }
    slots = std::vector<Slot>(blockCount);
    for (Slot& slot : slots)
        slot.bytes.assign(usableSize.value_or(blockSize), 0);
    open = true;
    *outID = queueId;
    if (receiver) {
        TBool background = 1;
        receiver->queueOpened(userContextID, blockSize, background);
    }
    return kResultOk;
}

tresult PLUGIN_API FakeExchange::closeQueue(DataExchangeQueueID queueID)
{
    if (!open || queueID != queueId)
        return kInvalidArgument;
    ++closes;
    open = false;
    if (receiver)
        receiver->queueClosed(context);
    return kResultOk;
}

tresult PLUGIN_API FakeExchange::lockBlock(DataExchangeQueueID queueID, DataExchangeBlock* block)
{
    if (!open || queueID != queueId || !block)
        return kInvalidArgument;
    for (uint32 i = 0; i < slots.size(); ++i) {
        int expected = idle;
        if (slots[i].state.compare_exchange_strong(expected, locked)) {
            block->data = nullData ? nullptr : slots[i].bytes.data();
            block->size = static_cast<uint32>(slots[i].bytes.size());
            block->blockID = i;
            return kResultOk;
        }
    }
    ++refusedLocks;
    return kOutOfMemory;
}

tresult PLUGIN_API FakeExchange::freeBlock(DataExchangeQueueID queueID, DataExchangeBlockID blockID,
                                           TBool sendToController)
{
    if (!open || queueID != queueId || blockID >= slots.size() || slots[blockID].state.load() != locked)
        return kInvalidArgument;
    Slot& slot = slots[blockID];
    if (sendToController) {
        ++sentBlocks;
        slot.order.store(++sendCounter);
        slot.state.store(sent);
    } else {
        ++returnedUnsent;
        slot.state.store(idle);
    }
    return kResultOk;
}

int FakeExchange::deliver(TBool onBackgroundThread)
{
    std::vector<Slot*> ready;
    for (Slot& slot : slots)
        if (slot.state.load() == sent)
            ready.push_back(&slot);
    std::sort(ready.begin(), ready.end(), [](Slot* a, Slot* b) { return a->order.load() < b->order.load(); });
    std::vector<DataExchangeBlock> blocks;
    for (Slot* slot : ready)
        blocks.push_back({slot->bytes.data(), static_cast<uint32>(slot->bytes.size()),
                          static_cast<DataExchangeBlockID>(slot - slots.data())});
    if (!blocks.empty() && receiver)
        receiver->onDataExchangeBlocksReceived(context, static_cast<uint32>(blocks.size()), blocks.data(),
                                               onBackgroundThread);
    for (Slot* slot : ready)
        slot->state.store(idle);
    return static_cast<int>(ready.size());
}

std::vector<std::vector<unsigned char>> FakeExchange::pending() const
{
    std::vector<const Slot*> ready;
    for (const Slot& slot : slots)
        if (slot.state.load() == sent)
            ready.push_back(&slot);
    std::sort(ready.begin(), ready.end(),
              [](const Slot* a, const Slot* b) { return a->order.load() < b->order.load(); });
    std::vector<std::vector<unsigned char>> result;
    for (const Slot* slot : ready)
        result.push_back(slot->bytes);
    return result;
}

} // namespace telemetry_test
