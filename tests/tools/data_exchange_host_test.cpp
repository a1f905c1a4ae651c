// The host's data-exchange service: queues of blocks from an audio thread to a controller,
// delivered on the UI thread in sending order.
#include "hosting/data_exchange_host.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using olventra::hosting::DataExchangeHost;

constexpr DataExchangeUserContextID context = 0x4F4C5656;

// Records what the host tells a controller; each block is kept as its first 8 bytes.
class RecordingReceiver final : public IDataExchangeReceiver
{
public:
    struct Call {
        std::string what; // "opened", "closed", "blocks"
        DataExchangeUserContextID context = 0;
        uint32 blockSize = 0;
        std::vector<std::uint64_t> values;
        TBool background = 0;
    };

    void PLUGIN_API queueOpened(DataExchangeUserContextID id, uint32 blockSize, TBool& background) override
    {
        background = 1; // asks for the background; the host delivers on its UI thread all the same
        calls.push_back({"opened", id, blockSize, {}, 0});
    }
    void PLUGIN_API queueClosed(DataExchangeUserContextID id) override { calls.push_back({"closed", id, 0, {}, 0}); }
    void PLUGIN_API onDataExchangeBlocksReceived(DataExchangeUserContextID id, uint32 numBlocks,
                                                 DataExchangeBlock* blocks, TBool onBackgroundThread) override
    {
        Call call{"blocks", id, 0, {}, onBackgroundThread};
        for (uint32 i = 0; i < numBlocks; ++i) {
            std::uint64_t value = 0;
            std::memcpy(&value, blocks[i].data, sizeof value);
            call.values.push_back(value);
            call.blockSize = blocks[i].size;
        }
        calls.push_back(call);
    }

    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    std::vector<Call> calls;
};

// Stands for the processor that opens the queue; the host only checks that there is one.
IAudioProcessor* someProcessor()
{
    static int token;
    return reinterpret_cast<IAudioProcessor*>(&token);
}

class ExchangeHost : public ::testing::Test
{
public:
    DataExchangeQueueID open(uint32 blockSize = 5408, uint32 blocks = 3, uint32 alignment = 32)
    {
        DataExchangeQueueID id = 0;
        EXPECT_EQ(host->openQueue(someProcessor(), blockSize, blocks, alignment, context, &id), kResultOk);
        return id;
    }

    // Locks a block, writes `value` into it and frees it, sent or not.
    void send(DataExchangeQueueID id, std::uint64_t value, bool toController = true)
    {
        DataExchangeBlock block{};
        ASSERT_EQ(host->lockBlock(id, &block), kResultOk);
        std::memcpy(block.data, &value, sizeof value);
        ASSERT_EQ(host->freeBlock(id, block.blockID, toController ? 1 : 0), kResultOk);
    }

    IPtr<DataExchangeHost> host = owned(new DataExchangeHost);
    RecordingReceiver receiver;
};

TEST_F(ExchangeHost, IsAlsoTheHostApplication)
{
    FUnknownPtr<IDataExchangeHandler> handler(static_cast<IHostApplication*>(host.get()));
    FUnknownPtr<IHostApplication> application(handler.getInterface());
    ASSERT_TRUE(handler);
    ASSERT_TRUE(application);
    String128 name{};
    EXPECT_EQ(application->getName(name), kResultOk);
    EXPECT_EQ(std::u16string(name), u"olventra-host");
    void* message = nullptr;
    ASSERT_EQ(application->createInstance(const_cast<char*>(IMessage::iid.toTUID()),
                                          const_cast<char*>(IMessage::iid.toTUID()), &message),
              kResultOk);
    static_cast<IMessage*>(message)->release();
}

TEST_F(ExchangeHost, RefusesQueuesItCannotMake)
{
    struct Case {
        const char* what;
        bool processor;
        uint32 blockSize, blocks, alignment;
        bool withId;
        tresult expected;
    };
    const Case cases[] = {
        {"no processor", false, 64, 3, 32, true, kInvalidArgument},
        {"no id to fill", true, 64, 3, 32, false, kInvalidArgument},
        {"empty blocks", true, 0, 3, 32, true, kInvalidArgument},
        {"no blocks", true, 64, 0, 32, true, kInvalidArgument},
        {"too many blocks", true, 64, DataExchangeHost::maximumBlocks + 1, 32, true, kInvalidArgument},
        {"alignment not a power of two", true, 64, 3, 48, true, kInvalidArgument},
        {"more memory than a queue may have", true, 0x7FFFFFFF, 3, 32, true, kOutOfMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataExchangeQueueID id = 7;
        EXPECT_EQ(host->openQueue(c.processor ? someProcessor() : nullptr, c.blockSize, c.blocks, c.alignment, context,
                                  c.withId ? &id : nullptr),
                  c.expected);
        if (c.withId) {
            EXPECT_EQ(id, InvalidDataExchangeQueueID);
        }
    }
    EXPECT_FALSE(host->queueOpen());
    EXPECT_EQ(host->deliver(receiver), 0u);
    EXPECT_TRUE(receiver.calls.empty()) << "a refused queue is never announced";
}

TEST_F(ExchangeHost, HandsOutAlignedBlocksOfTheSizeAskedUntilAllAreTaken)
{
    const DataExchangeQueueID id = open(5408, 3, 32);
    ASSERT_NE(id, InvalidDataExchangeQueueID);
    std::vector<DataExchangeBlock> taken(3);
    for (DataExchangeBlock& block : taken) {
        ASSERT_EQ(host->lockBlock(id, &block), kResultOk);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data) % 32, 0u);
        EXPECT_GE(block.size, 5408u);
        std::memset(block.data, 0xA5, block.size); // the whole block is usable
    }
    EXPECT_NE(taken[0].data, taken[1].data);
    EXPECT_NE(taken[1].data, taken[2].data);
    DataExchangeBlock full{};
    EXPECT_NE(host->lockBlock(id, &full), kResultOk) << "three blocks, all locked";
    EXPECT_EQ(full.data, nullptr);

    // A block freed without sending is free again at once.
    ASSERT_EQ(host->freeBlock(id, taken[1].blockID, 0), kResultOk);
    EXPECT_EQ(host->lockBlock(id, &full), kResultOk);
}

TEST_F(ExchangeHost, DeliversAnnouncementThenBlocksInSendingOrderOnTheUiThread)
{
    const DataExchangeQueueID id = open();
    DataExchangeBlock a{}, b{}, c{};
    ASSERT_EQ(host->lockBlock(id, &a), kResultOk);
    ASSERT_EQ(host->lockBlock(id, &b), kResultOk);
    ASSERT_EQ(host->lockBlock(id, &c), kResultOk);
    // Sent in the order c, a; b is given back unsent.
    const std::uint64_t first = 11, second = 22;
    std::memcpy(c.data, &first, 8);
    std::memcpy(a.data, &second, 8);
    ASSERT_EQ(host->freeBlock(id, c.blockID, 1), kResultOk);
    ASSERT_EQ(host->freeBlock(id, a.blockID, 1), kResultOk);
    ASSERT_EQ(host->freeBlock(id, b.blockID, 0), kResultOk);

    EXPECT_EQ(host->deliver(receiver), 2u);
    ASSERT_EQ(receiver.calls.size(), 2u);
    EXPECT_EQ(receiver.calls[0].what, "opened");
    EXPECT_EQ(receiver.calls[0].context, context);
    EXPECT_EQ(receiver.calls[0].blockSize, 5408u);
    EXPECT_EQ(receiver.calls[1].what, "blocks");
    EXPECT_EQ(receiver.calls[1].context, context);
    EXPECT_EQ(receiver.calls[1].values, (std::vector<std::uint64_t>{11, 22}));
    EXPECT_EQ(receiver.calls[1].blockSize, 5408u);
    EXPECT_EQ(receiver.calls[1].background, 0);
    EXPECT_EQ(host->blocksDelivered(), 2u);

    // Delivered blocks are free again; nothing is delivered twice.
    EXPECT_EQ(host->deliver(receiver), 0u);
    EXPECT_EQ(receiver.calls.size(), 2u);
    for (std::uint64_t value : {33u, 44u, 55u})
        send(id, value);
    EXPECT_EQ(host->deliver(receiver), 3u);
    EXPECT_EQ(receiver.calls.back().values, (std::vector<std::uint64_t>{33, 44, 55}));
}

TEST_F(ExchangeHost, ClosingDropsUndeliveredBlocksAndRetiresTheQueueId)
{
    const DataExchangeQueueID first = open();
    send(first, 1);
    ASSERT_EQ(host->closeQueue(first), kResultOk);
    EXPECT_FALSE(host->queueOpen());
    DataExchangeBlock block{};
    EXPECT_EQ(host->lockBlock(first, &block), kInvalidArgument) << "a closed queue gives no blocks";
    EXPECT_EQ(host->freeBlock(first, 0, 1), kInvalidArgument);
    EXPECT_EQ(host->closeQueue(first), kInvalidArgument) << "closed once";

    const DataExchangeQueueID second = open(4096, 2, 16);
    EXPECT_NE(second, first) << "a new queue never takes an old id";
    EXPECT_EQ(host->lockBlock(first, &block), kInvalidArgument);
    send(second, 2);

    EXPECT_EQ(host->deliver(receiver), 1u);
    std::vector<std::string> order;
    for (const auto& call : receiver.calls)
        order.push_back(call.what);
    EXPECT_EQ(order, (std::vector<std::string>{"opened", "closed", "opened", "blocks"}));
    EXPECT_EQ(receiver.calls[2].blockSize, 4096u);
    EXPECT_EQ(receiver.calls[3].values, (std::vector<std::uint64_t>{2}));
}

TEST_F(ExchangeHost, OneQueueAtATimeAndBlocksOnlyOfIt)
{
    const DataExchangeQueueID id = open();
    DataExchangeQueueID other = 0;
    EXPECT_EQ(host->openQueue(someProcessor(), 64, 3, 32, context, &other), kResultFalse);
    EXPECT_EQ(other, InvalidDataExchangeQueueID);

    DataExchangeBlock block{};
    EXPECT_EQ(host->lockBlock(id + 1, &block), kInvalidArgument);
    EXPECT_EQ(host->lockBlock(InvalidDataExchangeQueueID, &block), kInvalidArgument);
    EXPECT_EQ(host->lockBlock(id, nullptr), kInvalidArgument);
    EXPECT_EQ(host->freeBlock(id, 0, 1), kInvalidArgument) << "block 0 is not locked";
    EXPECT_EQ(host->freeBlock(id, 3, 1), kInvalidArgument) << "no block 3";
    ASSERT_EQ(host->lockBlock(id, &block), kResultOk);
    ASSERT_EQ(host->freeBlock(id, block.blockID, 1), kResultOk);
    EXPECT_EQ(host->freeBlock(id, block.blockID, 1), kInvalidArgument) << "freed twice";
    EXPECT_EQ(host->deliver(receiver), 1u);
}

TEST_F(ExchangeHost, AnAudioThreadAndTheUiThreadNeverLoseOrderOrBlocks)
{
    // The audio thread sends numbers 1..n as fast as it can, skipping a number when every block
    // waits for the UI thread; the UI thread delivers meanwhile. Whatever arrives rises strictly,
    // and what arrived plus what was skipped is everything.
    const DataExchangeQueueID id = open(64, 3, 32);
    constexpr std::uint64_t count = 20000;
    std::atomic<bool> finished{false};
    std::uint64_t skipped = 0;
    std::thread audio([&] {
        for (std::uint64_t value = 1; value <= count; ++value) {
            DataExchangeBlock block{};
            if (host->lockBlock(id, &block) != kResultOk) {
                ++skipped;
                continue;
            }
            std::memcpy(block.data, &value, sizeof value);
            host->freeBlock(id, block.blockID, 1);
        }
        finished = true;
    });
    while (!finished)
        host->deliver(receiver);
    audio.join();
    host->deliver(receiver);

    std::uint64_t previous = 0;
    std::uint64_t arrived = 0;
    for (const auto& call : receiver.calls) {
        for (std::uint64_t value : call.values) {
            ASSERT_GT(value, previous);
            previous = value;
            ++arrived;
        }
    }
    EXPECT_EQ(arrived + skipped, count);
    EXPECT_EQ(host->blocksDelivered(), arrived);
}

} // namespace
