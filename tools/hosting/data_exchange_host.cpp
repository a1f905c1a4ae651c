#include "hosting/data_exchange_host.h"

#include <algorithm>
#include <array>
#include <new>

namespace olventra::hosting {

using namespace Steinberg;
using namespace Steinberg::Vst;

DataExchangeHost::DataExchangeHost() : application_(owned(new HostApplication)) {}

DataExchangeHost::~DataExchangeHost()
{
    discard(queue_);
}

tresult PLUGIN_API DataExchangeHost::getName(String128 name)
{
    return application_->getName(name);
}

tresult PLUGIN_API DataExchangeHost::createInstance(TUID cid, TUID iid, void** obj)
{
    return application_->createInstance(cid, iid, obj);
}

tresult PLUGIN_API DataExchangeHost::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IHostApplication::iid)) {
        addRef();
        *obj = static_cast<IHostApplication*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, IDataExchangeHandler::iid)) {
        addRef();
        *obj = static_cast<IDataExchangeHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API DataExchangeHost::addRef()
{
    return references_.fetch_add(1) + 1;
}

uint32 PLUGIN_API DataExchangeHost::release()
{
    const uint32 remaining = references_.fetch_sub(1) - 1;
    if (remaining == 0)
        delete this;
    return remaining;
}

void DataExchangeHost::discard(Queue& queue)
{
    if (queue.memory != nullptr)
        ::operator delete[](queue.memory, std::align_val_t{queue.alignment});
    queue = Queue{};
}

tresult PLUGIN_API DataExchangeHost::openQueue(IAudioProcessor* processor, uint32 blockSize, uint32 numBlocks,
                                               uint32 alignment, DataExchangeUserContextID userContextID,
                                               DataExchangeQueueID* outID)
{
    if (outID == nullptr)
        return kInvalidArgument;
    *outID = InvalidDataExchangeQueueID;
    if (processor == nullptr || blockSize == 0 || numBlocks == 0 || numBlocks > maximumBlocks)
        return kInvalidArgument;
    const std::size_t align = std::max<std::size_t>(alignment, alignof(std::max_align_t));
    if ((align & (align - 1)) != 0 || align > 4096)
        return kInvalidArgument;
    const std::size_t stride = (std::size_t{blockSize} + align - 1) / align * align;
    if (stride > maximumQueueBytes / numBlocks)
        return kOutOfMemory;

    std::lock_guard<std::mutex> guard(mutex_);
    if (queue_.memory != nullptr)
        return kResultFalse; // one queue at a time
    Queue queue;
    try {
        queue.slots = std::make_unique<Slot[]>(numBlocks);
        queue.memory = static_cast<unsigned char*>(::operator new[](stride* numBlocks, std::align_val_t{align}));
        events_.push_back({true, userContextID, blockSize});
    } catch (const std::bad_alloc&) {
        if (queue.memory != nullptr)
            ::operator delete[](queue.memory, std::align_val_t{align});
        return kOutOfMemory;
    }
    // Ids never repeat, so a block of a closed queue can never be taken for one of the next.
    lastId_ = lastId_ + 1 == InvalidDataExchangeQueueID ? 1 : lastId_ + 1;
    queue.id = lastId_;
    queue.context = userContextID;
    queue.blockSize = blockSize;
    queue.stride = stride;
    queue.alignment = align;
    queue.slotCount = numBlocks;
    std::fill_n(queue.memory, stride * numBlocks, static_cast<unsigned char>(0));
    queue_ = std::move(queue);
    open_.store(queue_.id, std::memory_order_release);
    *outID = queue_.id;
    return kResultOk;
}

tresult PLUGIN_API DataExchangeHost::closeQueue(DataExchangeQueueID queueID)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (queue_.memory == nullptr || queueID != queue_.id)
        return kInvalidArgument;
    try {
        events_.push_back({false, queue_.context, queue_.blockSize});
    } catch (const std::bad_alloc&) {
        // The receiver then misses the closing; the queue still goes.
    }
    open_.store(InvalidDataExchangeQueueID, std::memory_order_release);
    discard(queue_);
    return kResultOk;
}

tresult PLUGIN_API DataExchangeHost::lockBlock(DataExchangeQueueID queueId, DataExchangeBlock* block)
{
    if (block == nullptr)
        return kInvalidArgument;
    *block = {nullptr, 0, InvalidDataExchangeBlockID};
    if (queueId == InvalidDataExchangeQueueID || queueId != open_.load(std::memory_order_acquire))
        return kInvalidArgument;
    for (uint32 index = 0; index < queue_.slotCount; ++index) {
        std::uint32_t expected = slotFree;
        if (queue_.slots[index].state.compare_exchange_strong(expected, slotLocked, std::memory_order_acquire)) {
            *block = {queue_.memory + queue_.stride * index, queue_.blockSize, index};
            return kResultOk;
        }
    }
    return kOutOfMemory; // every block is waiting for the UI thread
}

tresult PLUGIN_API DataExchangeHost::freeBlock(DataExchangeQueueID queueId, DataExchangeBlockID blockID,
                                               TBool sendToController)
{
    if (queueId == InvalidDataExchangeQueueID || queueId != open_.load(std::memory_order_acquire) ||
        blockID >= queue_.slotCount)
        return kInvalidArgument;
    Slot& slot = queue_.slots[blockID];
    if (slot.state.load(std::memory_order_relaxed) != slotLocked)
        return kInvalidArgument;
    if (sendToController != 0) {
        slot.order = queue_.nextOrder++;
        slot.state.store(slotSent, std::memory_order_release);
    } else {
        slot.state.store(slotFree, std::memory_order_release);
    }
    return kResultOk;
}

std::uint32_t DataExchangeHost::deliver(IDataExchangeReceiver& receiver)
{
    std::lock_guard<std::mutex> guard(mutex_);
    for (const Event& event : events_) {
        if (event.opened) {
            TBool background = 0; // every delivery happens here, on the UI thread, whatever is asked
            receiver.queueOpened(event.context, event.blockSize, background);
        } else {
            receiver.queueClosed(event.context);
        }
    }
    events_.clear();
    if (queue_.memory == nullptr)
        return 0;

    // Strictly in sending order: a block sent later may already be marked while an earlier one
    // is still being marked, so the next number in line has to be there before anything after it.
    std::array<DataExchangeBlock, maximumBlocks> blocks{};
    uint32 count = 0;
    for (bool found = true; found && count < queue_.slotCount;) {
        found = false;
        for (uint32 index = 0; index < queue_.slotCount; ++index) {
            Slot& slot = queue_.slots[index];
            if (slot.state.load(std::memory_order_acquire) != slotSent || slot.order != queue_.nextDelivered)
                continue;
            slot.state.store(slotDelivering, std::memory_order_relaxed);
            blocks[count++] = {queue_.memory + queue_.stride * index, queue_.blockSize, index};
            ++queue_.nextDelivered;
            found = true;
            break;
        }
    }
    if (count == 0)
        return 0;
    receiver.onDataExchangeBlocksReceived(queue_.context, count, blocks.data(), 0);
    for (uint32 at = 0; at < count; ++at)
        queue_.slots[blocks[at].blockID].state.store(slotFree, std::memory_order_release);
    delivered_.fetch_add(count, std::memory_order_relaxed);
    return count;
}

} // namespace olventra::hosting
