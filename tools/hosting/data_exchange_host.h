#pragma once

#include "hosting/host_application.h"

#include "sdk/data_exchange.h"

#include "pluginterfaces/vst/ivsthostapplication.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace olventra::hosting {

// A host context that also offers the data-exchange service: the processor opens a queue of
// fixed-size blocks, fills them on the audio thread and sends them; the host hands them to the
// edit controller when its UI thread calls deliver().
//
// One queue at a time. lockBlock and freeBlock are lock-free (the audio thread never waits);
// openQueue and closeQueue come from the thread that activates the processor, which never runs
// them while that processor processes. Blocks still undelivered when their queue closes are
// dropped, as a host drops them when a plug-in deactivates.
class DataExchangeHost final : public Steinberg::Vst::IHostApplication, public Steinberg::Vst::IDataExchangeHandler
{
public:
    static constexpr std::uint32_t maximumBlocks = 64;
    static constexpr std::size_t maximumQueueBytes = std::size_t{64} << 20;

    DataExchangeHost();
    ~DataExchangeHost();
    DataExchangeHost(const DataExchangeHost&) = delete;
    DataExchangeHost& operator=(const DataExchangeHost&) = delete;

    // UI thread: tells `receiver` about queues opened and closed since the last call, in order,
    // then hands it every sent block of the open queue in sending order (one call, on the main
    // thread). Returns the number of blocks handed over.
    std::uint32_t deliver(Steinberg::Vst::IDataExchangeReceiver& receiver);

    // Blocks handed to receivers so far.
    std::uint64_t blocksDelivered() const { return delivered_.load(std::memory_order_relaxed); }
    bool queueOpen() const
    {
        return open_.load(std::memory_order_acquire) != Steinberg::Vst::InvalidDataExchangeQueueID;
    }

    // IHostApplication
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

    // IDataExchangeHandler
    Steinberg::tresult PLUGIN_API openQueue(Steinberg::Vst::IAudioProcessor* processor, Steinberg::uint32 blockSize,
                                            Steinberg::uint32 numBlocks, Steinberg::uint32 alignment,
                                            Steinberg::Vst::DataExchangeUserContextID userContextID,
                                            Steinberg::Vst::DataExchangeQueueID* outID) override;
    Steinberg::tresult PLUGIN_API closeQueue(Steinberg::Vst::DataExchangeQueueID queueID) override;
    Steinberg::tresult PLUGIN_API lockBlock(Steinberg::Vst::DataExchangeQueueID queueId,
                                            Steinberg::Vst::DataExchangeBlock* block) override;
    Steinberg::tresult PLUGIN_API freeBlock(Steinberg::Vst::DataExchangeQueueID queueId,
                                            Steinberg::Vst::DataExchangeBlockID blockID,
                                            Steinberg::TBool sendToController) override;

    // FUnknown: answers FUnknown, IHostApplication and IDataExchangeHandler.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    enum SlotState : std::uint32_t { slotFree, slotLocked, slotSent, slotDelivering };

    struct Slot {
        std::atomic<std::uint32_t> state{slotFree};
        std::uint64_t order = 0; // sending order, written by the audio thread before it marks the slot sent
    };

    struct Queue {
        Steinberg::Vst::DataExchangeQueueID id = Steinberg::Vst::InvalidDataExchangeQueueID;
        Steinberg::Vst::DataExchangeUserContextID context = 0;
        std::uint32_t blockSize = 0;
        std::size_t stride = 0; // block size rounded up to the alignment
        std::size_t alignment = 1;
        std::unique_ptr<Slot[]> slots;
        std::uint32_t slotCount = 0;
        unsigned char* memory = nullptr;
        std::uint64_t nextOrder = 0;     // audio thread only
        std::uint64_t nextDelivered = 0; // UI thread, under the mutex
    };

    struct Event {
        bool opened;
        Steinberg::Vst::DataExchangeUserContextID context;
        std::uint32_t blockSize;
    };

    void discard(Queue& queue);

    std::atomic<Steinberg::uint32> references_{1};
    Steinberg::IPtr<HostApplication> application_;
    std::mutex mutex_; // guards events_, the queue's memory against closing during delivery
    std::vector<Event> events_;
    Queue queue_;
    std::atomic<Steinberg::Vst::DataExchangeQueueID> open_{Steinberg::Vst::InvalidDataExchangeQueueID};
    Steinberg::Vst::DataExchangeQueueID lastId_ = 0;
    std::atomic<std::uint64_t> delivered_{0};
};

} // namespace olventra::hosting
