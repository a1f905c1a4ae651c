#include "telemetry/receiver.h"

#include "transport_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace telemetry_test;
using namespace Steinberg;
using namespace Steinberg::Vst;
namespace visual = olventra::vst3::visual;
using visual::Packet;
using visual::Receiver;
namespace attr = visual::attribute;

constexpr DataExchangeUserContextID olvv = 0x4F4C5656;

class ReceiverTest : public ConnectedComponent
{
protected:
    bool poll(bool interest) { return receiver.poll(*connection, interest, out); }

    const Recorded& lastRequest() const { return peer->received.back(); }

    void openQueue(uint32 size = 5408, DataExchangeUserContextID context = olvv)
    {
        TBool background = 1;
        receiver.queueOpened(context, size, background);
        EXPECT_EQ(background, 0);
    }

    void deliver(std::vector<std::vector<unsigned char>>& blocks, TBool background = 0,
                 DataExchangeUserContextID context = olvv)
    {
        std::vector<DataExchangeBlock> list;
        for (auto& bytes : blocks)
            list.push_back({bytes.data(), static_cast<uint32>(bytes.size()), 0});
        receiver.blocksReceived(context, static_cast<uint32>(list.size()), list.data(), background);
    }

    void deliverOne(std::int64_t ticket, const Packet& packet)
    {
        std::vector<std::vector<unsigned char>> blocks{makeBlock(ticket, packet)};
        deliver(blocks);
    }

    // An answer message carrying the packet in the given shape.
    static IPtr<IMessage> makeAnswer(std::optional<std::int64_t> ticket, const std::vector<unsigned char>* whole,
                                     const std::vector<unsigned char>* first = nullptr,
                                     const std::vector<unsigned char>* second = nullptr)
    {
        auto message = makeMessage(visual::answer, {{attr::ticket, ticket}});
        IAttributeList* attributes = message->getAttributes();
        if (whole)
            attributes->setBinary(attr::packet, whole->data(), static_cast<uint32>(whole->size()));
        if (first)
            attributes->setBinary(attr::packetA, first->data(), static_cast<uint32>(first->size()));
        if (second)
            attributes->setBinary(attr::packetB, second->data(), static_cast<uint32>(second->size()));
        return message;
    }

    tresult answerWith(std::int64_t ticket, const Packet& packet)
    {
        const auto bytes = bytesOf(packet);
        return receiver.receiveAnswer(makeAnswer(ticket, &bytes));
    }

    Receiver receiver;
    Packet out{};
};

TEST_F(ReceiverTest, RequestsCarryRisingTicketsAndTheInterest)
{
    EXPECT_FALSE(poll(true));
    EXPECT_FALSE(poll(true));
    EXPECT_FALSE(poll(false));
    ASSERT_EQ(peer->received.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const Recorded& r = peer->received[i];
        EXPECT_EQ(r.id, "OLVENTRA.VISUAL.POLL.2");
        EXPECT_EQ(r.integer("ticket"), std::int64_t(i + 1));
        EXPECT_EQ(r.integer("interest"), i < 2 ? 1 : 0);
        EXPECT_EQ(r.integer("fallback"), 1);
        EXPECT_EQ(r.integer("split"), 1);
    }
}

TEST_F(ReceiverTest, WithdrawingWithoutInterestSendsNothing)
{
    EXPECT_FALSE(poll(false));
    EXPECT_TRUE(peer->received.empty());
    poll(true);
    poll(false);
    EXPECT_FALSE(poll(false));
    EXPECT_EQ(peer->received.size(), 2u);
}

TEST_F(ReceiverTest, FirstPollOfAPeriodAsksForMessagesEvenWithAQueue)
{
    openQueue();
    poll(true);
    EXPECT_EQ(lastRequest().integer("fallback"), 1);
}

struct Silence {
    std::int64_t sinceBlock;
    std::int64_t fallback;
};

class QueueSilence : public ReceiverTest, public ::testing::WithParamInterface<Silence>
{};

TEST_P(QueueSilence, MessagesAreAskedForAfter200MillisecondsWithoutBlocks)
{
    const Silence c = GetParam();
    openQueue();
    poll(true);
    deliverOne(1, makePacket(1));
    fakeNow += c.sinceBlock;
    EXPECT_TRUE(poll(true));
    EXPECT_EQ(lastRequest().integer("fallback"), c.fallback);
}

INSTANTIATE_TEST_SUITE_P(Delays, QueueSilence,
                         ::testing::Values(Silence{0, 0}, Silence{33, 0}, Silence{200, 0}, Silence{201, 1},
                                           Silence{1000, 1}));

struct QueueState {
    const char* name;
    std::optional<uint32> openedSize; // none: never opened
    DataExchangeUserContextID openedContext;
    bool closedAfter;
};

class QueueNotReady : public ReceiverTest, public ::testing::WithParamInterface<QueueState>
{};

TEST_P(QueueNotReady, BlocksAreIgnoredAndEveryRequestAsksForMessages)
{
    const QueueState c = GetParam();
    if (c.openedSize)
        openQueue(*c.openedSize, c.openedContext);
    if (c.closedAfter)
        receiver.queueClosed(olvv);
    poll(true);
    deliverOne(1, makePacket(1));
    EXPECT_FALSE(poll(true));
    EXPECT_EQ(lastRequest().integer("fallback"), 1);
}

INSTANTIATE_TEST_SUITE_P(States, QueueNotReady,
                         ::testing::Values(QueueState{"neverOpened", std::nullopt, olvv, false},
                                           QueueState{"wrongBlockSize", 4096, olvv, false},
                                           QueueState{"oneByteLarger", 5409, olvv, false},
                                           QueueState{"otherContext", 5408, 0x12345678, false},
                                           QueueState{"closed", 5408, olvv, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReceiverTest, ClosingAnotherContextLeavesTheQueueReady)
{
    openQueue();
    receiver.queueClosed(0x12345678);
    poll(true);
    deliverOne(1, makePacket(1));
    EXPECT_TRUE(poll(true));
}

TEST_F(ReceiverTest, ReopeningForgetsTheLastBlockTime)
{
    openQueue();
    poll(true);
    deliverOne(1, makePacket(1));
    poll(true);
    EXPECT_EQ(lastRequest().integer("fallback"), 0);
    openQueue();
    poll(true);
    EXPECT_EQ(lastRequest().integer("fallback"), 1);
}

// Checks shared by both paths. The window is set up as tickets 3..4 of the second period.
struct Check {
    const char* name;
    std::int64_t ticket;
    std::uint64_t sequence;
    std::int64_t age;
    unsigned char keyed;
    unsigned char engaged;
    unsigned char idle;
    bool accepted;
};

enum class Path { block, answer };

class PacketChecks : public ReceiverTest, public ::testing::WithParamInterface<std::tuple<Path, Check>>
{};

TEST_P(PacketChecks, OnlyFreshPacketsOfTheCurrentPeriodAreAccepted)
{
    const auto [path, c] = GetParam();
    openQueue();
    poll(true);  // ticket 1
    poll(false); // ticket 2
    poll(true);  // ticket 3 opens the window
    poll(true);  // ticket 4
    Packet packet = makePacket(c.sequence, c.age);
    packet.keyed = c.keyed;
    packet.engaged = c.engaged;
    packet.idle = c.idle;
    if (path == Path::block) {
        deliverOne(c.ticket, packet);
    } else {
        EXPECT_EQ(answerWith(c.ticket, packet), c.accepted ? kResultOk : kResultFalse);
    }
    Packet before = out;
    EXPECT_EQ(poll(true), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(out.sequence, c.sequence);
        EXPECT_EQ(std::memcmp(&out, &packet, offsetof(Packet, padding)), 0);
    } else {
        EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
    }
}

const Check checks[] = {
    {"valid", 4, 1, 0, 0, 1, 0, true},
    {"firstTicketOfPeriod", 3, 1, 0, 0, 1, 0, true},
    {"ticketOfEarlierPeriod", 2, 1, 0, 0, 1, 0, false},
    {"ticketNotYetIssued", 5, 1, 0, 0, 1, 0, false},
    {"negativeTicket", -4, 1, 0, 0, 1, 0, false},
    {"sequenceZero", 4, 0, 0, 0, 1, 0, false},
    {"age1300", 4, 1, 1300, 0, 1, 0, true},
    {"age1301", 4, 1, 1301, 0, 1, 0, false},
    {"fromTheFuture", 4, 1, -1, 0, 1, 0, false},
    {"allFlagsSet", 4, 1, 0, 1, 1, 1, true},
    {"keyedTwo", 4, 1, 0, 2, 1, 0, false},
    {"engagedThree", 4, 1, 0, 0, 3, 0, false},
    {"idle255", 4, 1, 0, 0, 1, 255, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, PacketChecks,
                         ::testing::Combine(::testing::Values(Path::block, Path::answer), ::testing::ValuesIn(checks)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Path::block ? "block_" : "answer_") +
                                    std::get<1>(info.param).name;
                         });

TEST_F(ReceiverTest, StampFarInThePastIsRejectedWithoutOverflow)
{
    poll(true);
    Packet packet = makePacket(1);
    packet.stamp = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(answerWith(1, packet), kResultFalse);
}

TEST_F(ReceiverTest, NothingIsAcceptedWithoutInterest)
{
    openQueue();
    deliverOne(0, makePacket(1));
    EXPECT_EQ(answerWith(0, makePacket(2)), kResultFalse);
    poll(true);
    poll(false);
    deliverOne(1, makePacket(3));
    EXPECT_EQ(answerWith(2, makePacket(4)), kResultFalse);
    EXPECT_FALSE(poll(true));
}

TEST_F(ReceiverTest, SequenceMustRiseAcrossBothPaths)
{
    openQueue();
    poll(true);
    deliverOne(1, makePacket(5));
    EXPECT_EQ(answerWith(1, makePacket(5)), kResultFalse) << "the same packet by the other path";
    EXPECT_EQ(answerWith(1, makePacket(4)), kResultFalse);
    EXPECT_TRUE(poll(true));
    EXPECT_EQ(out.sequence, 5u);
    deliverOne(1, makePacket(5));
    EXPECT_FALSE(poll(true));
    EXPECT_EQ(answerWith(1, makePacket(6)), kResultOk);
    EXPECT_TRUE(poll(true));
    EXPECT_EQ(out.sequence, 6u);
}

TEST_F(ReceiverTest, NewestValidBlockOfADeliveryWins)
{
    openQueue();
    poll(true);
    std::vector<std::vector<unsigned char>> blocks{makeBlock(1, makePacket(5)), makeBlock(1, makePacket(7)),
                                                   makeBlock(1, makePacket(6)), makeBlock(9, makePacket(8))};
    deliver(blocks);
    EXPECT_TRUE(poll(true));
    EXPECT_EQ(out.sequence, 7u);
}

struct BlockShape {
    const char* name;
    std::size_t size;
    bool nullData;
    bool accepted;
};

class BlockShapes : public ReceiverTest, public ::testing::WithParamInterface<BlockShape>
{};

TEST_P(BlockShapes, ShortOrEmptyBlocksAreSkippedAndTheRestStillCount)
{
    const BlockShape c = GetParam();
    openQueue();
    poll(true);
    std::vector<std::vector<unsigned char>> blocks{makeBlock(1, makePacket(3)), makeBlock(1, makePacket(4))};
    blocks[1].resize(c.size);
    std::vector<DataExchangeBlock> list{{blocks[0].data(), uint32(blocks[0].size()), 0},
                                        {c.nullData ? nullptr : blocks[1].data(), uint32(c.size), 1}};
    receiver.blocksReceived(olvv, 2, list.data(), 0);
    EXPECT_TRUE(poll(true));
    EXPECT_EQ(out.sequence, c.accepted ? 4u : 3u);
}

INSTANTIATE_TEST_SUITE_P(Blocks, BlockShapes,
                         ::testing::Values(BlockShape{"exact", 5408, false, true},
                                           BlockShape{"larger", 6000, false, true},
                                           BlockShape{"oneByteShort", 5407, false, false},
                                           BlockShape{"nullData", 5408, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReceiverTest, DeliveriesOnABackgroundThreadForAnotherContextOrWithoutBlocksAreIgnored)
{
    openQueue();
    poll(true);
    std::vector<std::vector<unsigned char>> blocks{makeBlock(1, makePacket(1))};
    deliver(blocks, 1);
    deliver(blocks, 0, 0x12345678);
    receiver.blocksReceived(olvv, 1, nullptr, 0);
    EXPECT_FALSE(poll(true));
    EXPECT_EQ(lastRequest().integer("fallback"), 1) << "no block was accepted";
}

TEST_F(ReceiverTest, QueueIsAlwaysAskedToDeliverOnTheMainThread)
{
    for (DataExchangeUserContextID context :
         {olvv, DataExchangeUserContextID(0), DataExchangeUserContextID(0x7FFFFFFF)})
        for (uint32 size : {0u, 4096u, 5408u})
            openQueue(size, context);
}

TEST_F(ReceiverTest, RecognisesOnlyTheAnswerId)
{
    EXPECT_FALSE(Receiver::isAnswer(nullptr));
    EXPECT_FALSE(Receiver::isAnswer(makeMessage(nullptr, {})));
    EXPECT_FALSE(Receiver::isAnswer(makeMessage(visual::ask, {})));
    EXPECT_FALSE(Receiver::isAnswer(makeMessage("OLVENTRA.VISUAL.FRAME.1", {})));
    EXPECT_TRUE(Receiver::isAnswer(makeMessage("OLVENTRA.VISUAL.FRAME.2", {})));
}

struct Shape {
    const char* name;
    std::optional<std::size_t> whole;
    std::optional<std::size_t> first;
    std::optional<std::size_t> second;
    tresult result;
    std::uint64_t sequence; // of the packet taken: 1 from "packet", 2 from the halves
};

class AnswerShapes : public ReceiverTest, public ::testing::WithParamInterface<Shape>
{};

TEST_P(AnswerShapes, WholePacketFirstThenBothHalvesElseRefused)
{
    const Shape c = GetParam();
    poll(true);
    auto whole = bytesOf(makePacket(1));
    auto halves = bytesOf(makePacket(2, 0, 0.25f));
    std::vector<unsigned char> first(halves.begin(), halves.begin() + 2700);
    std::vector<unsigned char> second(halves.begin() + 2700, halves.end());
    if (c.whole)
        whole.resize(*c.whole);
    if (c.first)
        first.resize(*c.first);
    if (c.second)
        second.resize(*c.second);
    const auto message =
        makeAnswer(1, c.whole ? &whole : nullptr, c.first ? &first : nullptr, c.second ? &second : nullptr);
    EXPECT_EQ(receiver.receiveAnswer(message), c.result);
    EXPECT_EQ(poll(true), c.result == kResultOk);
    if (c.result == kResultOk) {
        EXPECT_EQ(out.sequence, c.sequence);
        EXPECT_EQ(out.bins[100].inHigh, c.sequence == 1 ? 0.5f : 0.25f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, AnswerShapes,
    ::testing::Values(Shape{"whole", 5400, std::nullopt, std::nullopt, kResultOk, 1},
                      Shape{"halves", std::nullopt, 2700, 2700, kResultOk, 2},
                      Shape{"wholeAndHalvesUsesWhole", 5400, 2700, 2700, kResultOk, 1},
                      Shape{"wrongWholeFallsBackToHalves", 5401, 2700, 2700, kResultOk, 2},
                      Shape{"wholeOneByteShort", 5399, std::nullopt, std::nullopt, kInvalidArgument, 0},
                      Shape{"emptyWhole", 0, std::nullopt, std::nullopt, kInvalidArgument, 0},
                      Shape{"firstHalfOnly", std::nullopt, 2700, std::nullopt, kInvalidArgument, 0},
                      Shape{"secondHalfOnly", std::nullopt, std::nullopt, 2700, kInvalidArgument, 0},
                      Shape{"unevenHalves", std::nullopt, 2699, 2701, kInvalidArgument, 0},
                      Shape{"nothing", std::nullopt, std::nullopt, std::nullopt, kInvalidArgument, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReceiverTest, AnswerWithoutTicketOrAttributesIsRefused)
{
    poll(true);
    const auto bytes = bytesOf(makePacket(1));
    EXPECT_EQ(receiver.receiveAnswer(makeAnswer(std::nullopt, &bytes)), kInvalidArgument);
    auto bare = owned(static_cast<IMessage*>(new FaultyMessage(FaultyMessage::withoutAttributes)));
    bare->setMessageID(visual::answer);
    EXPECT_EQ(receiver.receiveAnswer(bare), kInvalidArgument);
    EXPECT_FALSE(poll(true));
}

TEST_F(ReceiverTest, AnswersNeedNoQueueAndDoNotCountAsBlocks)
{
    poll(true);
    EXPECT_EQ(answerWith(1, makePacket(1)), kResultOk);
    EXPECT_TRUE(poll(true));
    openQueue();
    EXPECT_EQ(answerWith(2, makePacket(2)), kResultOk);
    EXPECT_TRUE(poll(true));
    EXPECT_EQ(lastRequest().integer("fallback"), 1);
}

TEST_F(ReceiverTest, AnswerDeliveredInsideTheRequestIsHandedOutByTheSamePoll)
{
    const Packet packet = makePacket(11);
    peer->forward = [&](IMessage* request) {
        const Recorded r = record(request);
        const auto bytes = bytesOf(packet);
        return receiver.receiveAnswer(makeAnswer(*r.integer("ticket"), &bytes));
    };
    EXPECT_TRUE(poll(true));
    EXPECT_EQ(out.sequence, 11u);
}

struct Refresh {
    const char* name;
    bool outHeldPacket;
    unsigned char idle;
    bool changeBins;
    bool changeKeyed;
    bool changeEngaged;
    bool repaint;
};

class IdleRefresh : public ReceiverTest, public ::testing::WithParamInterface<Refresh>
{};

TEST_P(IdleRefresh, UnchangedIdlePacketRefreshesWithoutRepaint)
{
    const Refresh c = GetParam();
    poll(true);
    if (c.outHeldPacket) {
        ASSERT_EQ(answerWith(1, makePacket(1)), kResultOk);
        ASSERT_TRUE(poll(true));
    }
    fakeNow += 500;
    Packet next = makePacket(2);
    next.idle = c.idle;
    if (c.changeBins)
        next.bins[191].reduction = 4.0f;
    if (c.changeKeyed)
        next.keyed = 1;
    if (c.changeEngaged)
        next.engaged = 0;
    ASSERT_EQ(answerWith(1, next), kResultOk);
    EXPECT_EQ(poll(true), c.repaint);
    EXPECT_EQ(out.sequence, 2u);
    EXPECT_EQ(out.stamp, fakeNow.load());
    EXPECT_EQ(out.idle, c.idle);
}

INSTANTIATE_TEST_SUITE_P(Cases, IdleRefresh,
                         ::testing::Values(Refresh{"idleSame", true, 1, false, false, false, false},
                                           Refresh{"idleOtherBins", true, 1, true, false, false, true},
                                           Refresh{"idleOtherKeyed", true, 1, false, true, false, true},
                                           Refresh{"idleOtherEngaged", true, 1, false, false, true, true},
                                           Refresh{"notIdleSame", true, 0, false, false, false, true},
                                           Refresh{"idleFirstPacket", false, 1, false, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReceiverTest, PaddingOfTheEditorsCopyIsLeftAlone)
{
    poll(true);
    std::memset(out.padding, 0xAB, sizeof out.padding);
    Packet packet = makePacket(3);
    std::memset(packet.padding, 0x11, sizeof packet.padding);
    ASSERT_EQ(answerWith(1, packet), kResultOk);
    ASSERT_TRUE(poll(true));
    for (unsigned char byte : out.padding)
        EXPECT_EQ(byte, 0xAB);
}

TEST_F(ReceiverTest, PacketThatAgedBeforeThePollIsConsumedButNotHandedOut)
{
    poll(true);
    ASSERT_EQ(answerWith(1, makePacket(1, 1000)), kResultOk);
    fakeNow += 301;
    EXPECT_FALSE(poll(true));
    EXPECT_EQ(out.sequence, 0u);
    fakeNow -= 301; // even if it were young again, it was consumed
    EXPECT_FALSE(poll(true));
}

TEST_F(ReceiverTest, WithdrawalDropsWhatWasNotHandedOut)
{
    poll(true);
    ASSERT_EQ(answerWith(1, makePacket(1)), kResultOk);
    EXPECT_FALSE(poll(false));
    EXPECT_FALSE(poll(true));
    EXPECT_EQ(out.sequence, 0u);
}

TEST_F(ReceiverTest, BlocksOfThePreviousStreamAreRejectedAfterWithdrawal)
{
    openQueue();
    poll(true); // ticket 1 opened the processor's stream
    poll(true);
    poll(false);
    poll(true); // ticket 4: a new period
    deliverOne(1, makePacket(10));
    EXPECT_FALSE(poll(true));
    deliverOne(4, makePacket(11));
    EXPECT_TRUE(poll(true));
}

TEST_F(ReceiverTest, ForgettingThePeerEndsInterestButTicketsKeepRising)
{
    openQueue();
    poll(true);
    poll(true);
    receiver.forgetPeer();
    EXPECT_FALSE(poll(false)) << "no longer interested";
    EXPECT_EQ(peer->received.size(), 2u);
    poll(true);
    EXPECT_EQ(lastRequest().integer("ticket"), 3);
    deliverOne(3, makePacket(1));
    EXPECT_FALSE(poll(true)) << "the queue must be opened again";
    EXPECT_EQ(answerWith(3, makePacket(1)), kResultOk) << "sequence numbering restarted";
}

struct RequestFailure {
    const char* name;
    FakeHost::Allocation allocation;
    int writesAllowed;
};

class RequestFailures : public ReceiverTest, public ::testing::WithParamInterface<RequestFailure>
{};

TEST_P(RequestFailures, NothingIsSentAndPollingGoesOn)
{
    const RequestFailure c = GetParam();
    host->allocation = c.allocation;
    host->attributeWritesAllowed = c.writesAllowed;
    EXPECT_FALSE(poll(true));
    EXPECT_TRUE(peer->received.empty());
    ASSERT_EQ(answerWith(1, makePacket(1)), kResultOk) << "interest started all the same";
    host->allocation = FakeHost::Allocation::normal;
    EXPECT_TRUE(poll(true));
    ASSERT_EQ(peer->received.size(), 1u);
    EXPECT_EQ(lastRequest().integer("ticket"), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Host, RequestFailures,
    ::testing::Values(RequestFailure{"noMessage", FakeHost::Allocation::none, 0},
                      RequestFailure{"noAttributes", FakeHost::Allocation::withoutAttributes, 0},
                      RequestFailure{"interestRefused", FakeHost::Allocation::limitedAttributes, 0},
                      RequestFailure{"ticketRefused", FakeHost::Allocation::limitedAttributes, 1},
                      RequestFailure{"fallbackRefused", FakeHost::Allocation::limitedAttributes, 2},
                      RequestFailure{"splitRefused", FakeHost::Allocation::limitedAttributes, 3}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
