#pragma once

// A host that behaves like a real one for the telemetry transport: messages from the SDK's
// hosting library (with failures on demand), connection points that deliver synchronously,
// and a data-exchange service with a fixed number of blocks that fills up and delivers on the
// next UI tick.

#include "hosting/host_application.h"
#include "hosting/host_message.h"
#include "hosting/ref_counted.h"
#include "sdk/data_exchange.h"
#include "telemetry/packet.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace telemetry_test {

// The host context: creates messages and offers a data-exchange service when one is set.
class FakeHost : public olventra::hosting::RefCounted<Steinberg::Vst::IHostApplication>
{
public:
    enum class Allocation { normal, none, withoutAttributes, limitedAttributes };
    Allocation allocation = Allocation::normal;
    int attributeWritesAllowed = 0; // for limitedAttributes: later writes fail
    Steinberg::Vst::IDataExchangeHandler* exchange = nullptr;

    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override { return host->getName(name); }
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;

private:
    Steinberg::IPtr<olventra::hosting::HostApplication> host =
        Steinberg::owned(new olventra::hosting::HostApplication(u"telemetry test host"));
};

// One message as the receiving side saw it.
struct Recorded {
    std::string id;
    std::map<std::string, std::int64_t> ints;
    std::map<std::string, std::vector<unsigned char>> binaries;

    std::optional<std::int64_t> integer(const std::string& name) const;
    // The packet carried whole or in halves, if it is there in one of those shapes.
    std::optional<olventra::vst3::visual::Packet> packet() const;
};

Recorded record(Steinberg::Vst::IMessage* message);

// The peer's connection point: records every message and hands it on, synchronously, to
// `forward` (another component's notify, as a host's connection proxy does).
class Peer : public olventra::hosting::RefCounted<Steinberg::Vst::IConnectionPoint>
{
public:
    std::vector<Recorded> received;
    std::function<Steinberg::tresult(Steinberg::Vst::IMessage*)> forward;

    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint*) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        return answer(iid, obj);
    }
};

// The host's data-exchange service. Blocks are locked and freed on the audio thread without a
// lock; `deliver` (the UI tick) hands the sent ones to the receiver in the order they were sent.
class FakeExchange : public olventra::hosting::RefCounted<Steinberg::Vst::IDataExchangeHandler>
{
public:
    explicit FakeExchange(Steinberg::uint32 blocks = 3) : blockCount(blocks) {}

    // Behaviour switches, set before the queue opens.
    bool failOpen = false;
    bool answerInvalidId = false;
    std::optional<Steinberg::uint32> usableSize; // hand out blocks of another size than asked
    bool nullData = false;
    Steinberg::Vst::IDataExchangeReceiver* receiver = nullptr;

    // What the processor asked for.
    Steinberg::Vst::IAudioProcessor* openedFor = nullptr;
    Steinberg::uint32 requestedSize = 0;
    Steinberg::uint32 requestedBlocks = 0;
    Steinberg::uint32 requestedAlignment = 0;
    Steinberg::Vst::DataExchangeUserContextID context = 0;
    int opens = 0;
    int closes = 0;
    bool open = false;
    std::atomic<int> sentBlocks{0};
    std::atomic<int> returnedUnsent{0};
    std::atomic<int> refusedLocks{0};

    static constexpr Steinberg::Vst::DataExchangeQueueID queueId = 7;

    // Hands every sent block to the receiver (on the calling thread, reported as the main thread).
    int deliver(Steinberg::TBool onBackgroundThread = 0);
    // Sent blocks as bytes, oldest first, without delivering them.
    std::vector<std::vector<unsigned char>> pending() const;

    Steinberg::tresult PLUGIN_API openQueue(Steinberg::Vst::IAudioProcessor* processor, Steinberg::uint32 blockSize,
                                            Steinberg::uint32 numBlocks, Steinberg::uint32 alignment,
                                            Steinberg::Vst::DataExchangeUserContextID userContextID,
                                            Steinberg::Vst::DataExchangeQueueID* outID) override;
    Steinberg::tresult PLUGIN_API closeQueue(Steinberg::Vst::DataExchangeQueueID queueID) override;
    Steinberg::tresult PLUGIN_API lockBlock(Steinberg::Vst::DataExchangeQueueID queueID,
                                            Steinberg::Vst::DataExchangeBlock* block) override;
    Steinberg::tresult PLUGIN_API freeBlock(Steinberg::Vst::DataExchangeQueueID queueID,
                                            Steinberg::Vst::DataExchangeBlockID blockID,
                                            Steinberg::TBool sendToController) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        return answer(iid, obj);
    }

private:
    enum State : int { idle, locked, sent };
    struct Slot {
        std::vector<unsigned char> bytes;
        std::atomic<int> state{idle};
        std::atomic<std::uint64_t> order{0};
    };

    Steinberg::uint32 blockCount;
    std::vector<Slot> slots;
    std::atomic<std::uint64_t> sendCounter{0};
};

// Binds a receiver callable set to the IDataExchangeReceiver interface, for tests that drive a
// transport end without its plug-in class.
class ReceiverAdapter : public olventra::hosting::RefCounted<Steinberg::Vst::IDataExchangeReceiver>
{
public:
    std::function<void(Steinberg::Vst::DataExchangeUserContextID, Steinberg::uint32, Steinberg::TBool&)> opened;
    std::function<void(Steinberg::Vst::DataExchangeUserContextID)> closed;
    std::function<void(Steinberg::Vst::DataExchangeUserContextID, Steinberg::uint32, Steinberg::Vst::DataExchangeBlock*,
                       Steinberg::TBool)>
        received;

    void PLUGIN_API queueOpened(Steinberg::Vst::DataExchangeUserContextID c, Steinberg::uint32 size,
                                Steinberg::TBool& background) override
    {
        opened(c, size, background);
    }
    void PLUGIN_API queueClosed(Steinberg::Vst::DataExchangeUserContextID c) override { closed(c); }
    void PLUGIN_API onDataExchangeBlocksReceived(Steinberg::Vst::DataExchangeUserContextID c, Steinberg::uint32 n,
                                                 Steinberg::Vst::DataExchangeBlock* blocks,
                                                 Steinberg::TBool background) override
    {
        received(c, n, blocks, background);
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        return answer(iid, obj);
    }
};

// A host message whose attribute list accepts only a limited number of writes, or has none.
class FaultyMessage : public olventra::hosting::RefCounted<Steinberg::Vst::IMessage>
{
public:
    static constexpr int withoutAttributes = -1;
    explicit FaultyMessage(int writesAllowed);

    Steinberg::FIDString PLUGIN_API getMessageID() override { return message->getMessageID(); }
    void PLUGIN_API setMessageID(Steinberg::FIDString id) override { message->setMessageID(id); }
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override { return attributes; }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        return answer(iid, obj);
    }

private:
    Steinberg::IPtr<olventra::hosting::HostMessage> message = Steinberg::owned(new olventra::hosting::HostMessage);
    Steinberg::IPtr<Steinberg::Vst::IAttributeList> limited;
    Steinberg::Vst::IAttributeList* attributes = nullptr;
};

} // namespace telemetry_test
