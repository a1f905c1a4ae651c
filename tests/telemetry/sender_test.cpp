#include "telemetry/sender.h"

#include "transport_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace {

using namespace telemetry_test;
using namespace Steinberg;
using namespace Steinberg::Vst;
namespace visual = olventra::vst3::visual;
using visual::Packet;
using visual::Sender;
namespace attr = visual::attribute;

using Int = std::optional<std::int64_t>;

class SenderTest : public ConnectedComponent
{
protected:
    tresult request(Int interest, Int ticket, Int fallback = std::nullopt, Int split = std::nullopt)
    {
        auto message = makeMessage(
            visual::ask,
            {{attr::interest, interest}, {attr::ticket, ticket}, {attr::fallback, fallback}, {attr::split, split}});
        return sender.handleRequest(message, *connection);
    }

    // Interest with messages wanted, one ticket above the last.
    tresult ask(Int fallback = 1, Int split = 1) { return request(1, ++ticket, fallback, split); }

    std::optional<Packet> answered(std::size_t index) const
    {
        if (peer->received.size() <= index)
            return std::nullopt;
        return peer->received[index].packet();
    }

    Sender sender;
    std::int64_t ticket = 0;
    // Stands in for the processor the queue is opened for.
    IAudioProcessor* const processor = reinterpret_cast<IAudioProcessor*>(0x1000);
};

TEST_F(SenderTest, RecognisesOnlyTheRequestId)
{
    EXPECT_FALSE(Sender::isRequest(nullptr));
    EXPECT_FALSE(Sender::isRequest(makeMessage(nullptr, {})));
    EXPECT_FALSE(Sender::isRequest(makeMessage(visual::answer, {})));
    EXPECT_FALSE(Sender::isRequest(makeMessage("OLVENTRA.VISUAL.POLL.1", {})));
    EXPECT_FALSE(Sender::isRequest(makeMessage("TextMessage", {})));
    EXPECT_TRUE(Sender::isRequest(makeMessage("OLVENTRA.VISUAL.POLL.2", {})));
}

struct Malformed {
    const char* name;
    Int interest;
    Int ticket;
};

class MalformedRequest : public SenderTest, public ::testing::WithParamInterface<Malformed>
{};

TEST_P(MalformedRequest, IsRefusedAndChangesNothing)
{
    const Malformed c = GetParam();
    EXPECT_EQ(request(c.interest, c.ticket, 1), kInvalidArgument);
    EXPECT_EQ(sender.stream.load(), 0u);
    EXPECT_EQ(sender.interestUntil.load(), 0);
    // Ticket 1 is still new: the malformed request left no trace.
    EXPECT_EQ(request(1, 1, 1), kResultOk);
    EXPECT_NE(sender.stream.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Requests, MalformedRequest,
                         ::testing::Values(Malformed{"noInterest", std::nullopt, 5},
                                           Malformed{"noTicket", 1, std::nullopt}, Malformed{"ticketZero", 1, 0},
                                           Malformed{"negativeTicket", 1, -3}, Malformed{"interestTwo", 2, 5},
                                           Malformed{"interestMinusOne", -1, 5},
                                           Malformed{"interestMin", std::numeric_limits<std::int64_t>::min(), 5},
                                           Malformed{"withdrawalWithoutTicket", 0, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SenderTest, RequestWithoutAttributesIsRefused)
{
    auto bare = owned(static_cast<IMessage*>(new FaultyMessage(FaultyMessage::withoutAttributes)));
    bare->setMessageID(visual::ask);
    EXPECT_EQ(sender.handleRequest(bare, *connection), kInvalidArgument);
}

TEST_F(SenderTest, StaleOrRepeatedTicketIsRefusedAndDoesNotExtendInterest)
{
    const std::int64_t start = fakeNow;
    ASSERT_EQ(request(1, 7, 1), kResultOk);
    const std::uint64_t stream = sender.stream.load();
    fakeNow = start + 1000;
    EXPECT_EQ(request(1, 5, 1), kResultFalse);
    EXPECT_EQ(request(1, 7, 1), kResultFalse);
    EXPECT_EQ(request(0, 6, 1), kResultFalse);
    EXPECT_EQ(sender.stream.load(), stream);
    EXPECT_EQ(sender.interestUntil.load(), start + 1500);
    Sender::Snapshot snapshot;
    EXPECT_TRUE(sender.capturing(start + 1500, snapshot));
    EXPECT_FALSE(sender.capturing(start + 1501, snapshot));
}

struct Renewal {
    std::int64_t delay; // between the first request and the next
    bool newStream;
};

class InterestRenewal : public SenderTest, public ::testing::WithParamInterface<Renewal>
{};

TEST_P(InterestRenewal, NewStreamOnlyAfterInterestLapsed)
{
    const Renewal c = GetParam();
    ASSERT_EQ(request(1, 1, 1), kResultOk);
    const std::uint64_t first = sender.stream.load();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(sender.streamTicket.load(), 1);
    fakeNow += c.delay;
    ASSERT_EQ(request(1, 2, 1), kResultOk);
    EXPECT_EQ(sender.stream.load() != first, c.newStream);
    EXPECT_NE(sender.stream.load(), 0u);
    EXPECT_EQ(sender.streamTicket.load(), c.newStream ? 2 : 1);
    EXPECT_EQ(sender.interestUntil.load(), fakeNow + 1500);
}

INSTANTIATE_TEST_SUITE_P(Delays, InterestRenewal,
                         ::testing::Values(Renewal{0, false}, Renewal{33, false}, Renewal{1500, false},
                                           Renewal{1501, true}, Renewal{60000, true}));

TEST_F(SenderTest, WithdrawalEndsTheStreamAndTheNextInterestOpensAnother)
{
    std::vector<std::uint64_t> ids;
    for (int period = 0; period < 4; ++period) {
        ASSERT_EQ(ask(), kResultOk);
        ids.push_back(sender.stream.load());
        EXPECT_EQ(sender.streamTicket.load(), ticket);
        ASSERT_EQ(request(0, ++ticket), kResultOk);
        EXPECT_EQ(sender.stream.load(), 0u);
        Sender::Snapshot snapshot;
        EXPECT_FALSE(sender.capturing(fakeNow, snapshot));
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_NE(ids[i], 0u);
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(ids[i], ids[j]);
    }
}

TEST_F(SenderTest, CaptureGateFollowsTheSubscription)
{
    Sender::Snapshot snapshot;
    EXPECT_FALSE(sender.capturing(fakeNow, snapshot)) << "no stream yet";
    ASSERT_EQ(request(1, 3, 0), kResultOk);
    ASSERT_TRUE(sender.capturing(fakeNow + 1500, snapshot));
    EXPECT_EQ(snapshot.stream, sender.stream.load());
    EXPECT_EQ(snapshot.ticket, 3);
    EXPECT_FALSE(snapshot.fallback);
    EXPECT_FALSE(sender.capturing(fakeNow + 1501, snapshot));
}

struct FallbackCase {
    Int attribute;
    bool wanted;
};

class FallbackAttribute : public SenderTest, public ::testing::WithParamInterface<FallbackCase>
{};

TEST_P(FallbackAttribute, MissingOrNonZeroAsksForMessages)
{
    const FallbackCase c = GetParam();
    sender.publish(0, 0, true, makePacket(1)); // before any stream: must never be answered
    ASSERT_EQ(request(1, 1, c.attribute, 1), kResultOk);
    EXPECT_EQ(sender.wantFallback.load(), c.wanted);
    sender.publish(sender.stream.load(), 1, c.wanted, makePacket(2));
    ASSERT_EQ(request(1, 2, c.attribute, 1), kResultOk);
    if (c.wanted) {
        ASSERT_EQ(peer->received.size(), 1u);
        EXPECT_EQ(answered(0)->sequence, 2u);
    } else {
        EXPECT_TRUE(peer->received.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Values, FallbackAttribute,
                         ::testing::Values(FallbackCase{std::nullopt, true}, FallbackCase{0, false},
                                           FallbackCase{1, true}, FallbackCase{7, true}, FallbackCase{-1, true}));

struct SplitCase {
    Int attribute;
    bool halves;
};

class AnswerShape : public SenderTest, public ::testing::WithParamInterface<SplitCase>
{};

TEST_P(AnswerShape, HalvesOnlyWhenSplitIsOne)
{
    const SplitCase c = GetParam();
    ASSERT_EQ(ask(1, c.attribute), kResultOk);
    const Packet packet = makePacket(42, 10, 0.75f);
    sender.publish(sender.stream.load(), ticket, true, packet);
    ASSERT_EQ(ask(1, c.attribute), kResultOk);
    ASSERT_EQ(peer->received.size(), 1u);
    const Recorded& answer = peer->received[0];
    EXPECT_EQ(answer.id, "OLVENTRA.VISUAL.FRAME.2");
    EXPECT_EQ(answer.integer("ticket"), ticket);
    const auto bytes = bytesOf(packet);
    if (c.halves) {
        EXPECT_EQ(answer.binaries.count("packet"), 0u);
        ASSERT_EQ(answer.binaries.at("packetA").size(), 2700u);
        ASSERT_EQ(answer.binaries.at("packetB").size(), 2700u);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 2700, answer.binaries.at("packetA").begin()));
        EXPECT_TRUE(std::equal(bytes.begin() + 2700, bytes.end(), answer.binaries.at("packetB").begin()));
    } else {
        EXPECT_EQ(answer.binaries.count("packetA") + answer.binaries.count("packetB"), 0u);
        EXPECT_EQ(answer.binaries.at("packet"), bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, AnswerShape,
                         ::testing::Values(SplitCase{std::nullopt, false}, SplitCase{0, false}, SplitCase{1, true},
                                           SplitCase{2, false}));

TEST_F(SenderTest, AnswersOnlyWithSomethingNewAndTheNewestWins)
{
    ASSERT_EQ(ask(), kResultOk);
    EXPECT_TRUE(peer->received.empty()) << "nothing published yet";
    const std::uint64_t stream = sender.stream.load();
    for (std::uint64_t sequence = 1; sequence <= 3; ++sequence)
        sender.publish(stream, ticket, true, makePacket(sequence));
    ASSERT_EQ(ask(), kResultOk);
    ASSERT_EQ(peer->received.size(), 1u);
    EXPECT_EQ(answered(0)->sequence, 3u);
    ASSERT_EQ(ask(), kResultOk);
    EXPECT_EQ(peer->received.size(), 1u) << "the packet was already taken";
    sender.publish(stream, ticket, true, makePacket(4));
    ASSERT_EQ(ask(), kResultOk);
    ASSERT_EQ(peer->received.size(), 2u);
    EXPECT_EQ(answered(1)->sequence, 4u);
}

TEST_F(SenderTest, PacketOfAnEarlierStreamIsDropped)
{
    ASSERT_EQ(ask(), kResultOk);
    sender.publish(sender.stream.load(), ticket, true, makePacket(1));
    ASSERT_EQ(request(0, ++ticket), kResultOk);
    ASSERT_EQ(ask(), kResultOk);
    EXPECT_TRUE(peer->received.empty());
    sender.publish(sender.stream.load(), ticket, true, makePacket(2));
    ASSERT_EQ(ask(), kResultOk);
    ASSERT_EQ(peer->received.size(), 1u);
    EXPECT_EQ(answered(0)->sequence, 2u);
}

TEST_F(SenderTest, RequestWithoutFallbackLeavesTheMailboxForLater)
{
    ASSERT_EQ(ask(0), kResultOk);
    sender.publish(sender.stream.load(), ticket, false, makePacket(9)); // no queue: mailbox anyway
    ASSERT_EQ(ask(0), kResultOk);
    EXPECT_TRUE(peer->received.empty());
    ASSERT_EQ(ask(1), kResultOk);
    ASSERT_EQ(peer->received.size(), 1u);
    EXPECT_EQ(answered(0)->sequence, 9u);
}

struct AnswerFailure {
    const char* name;
    FakeHost::Allocation allocation;
    int writesAllowed;
    Int split;
};

class AnswerFailures : public SenderTest, public ::testing::WithParamInterface<AnswerFailure>
{};

TEST_P(AnswerFailures, NothingIsSentAndTheRequestReportsFailure)
{
    const AnswerFailure c = GetParam();
    ASSERT_EQ(ask(), kResultOk);
    sender.publish(sender.stream.load(), ticket, true, makePacket(1));
    host->allocation = c.allocation;
    host->attributeWritesAllowed = c.writesAllowed;
    EXPECT_EQ(ask(1, c.split), kResultFalse);
    EXPECT_TRUE(peer->received.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Host, AnswerFailures,
    ::testing::Values(AnswerFailure{"noMessage", FakeHost::Allocation::none, 0, 1},
                      AnswerFailure{"noAttributes", FakeHost::Allocation::withoutAttributes, 0, 1},
                      AnswerFailure{"ticketRefused", FakeHost::Allocation::limitedAttributes, 0, 1},
                      AnswerFailure{"firstHalfRefused", FakeHost::Allocation::limitedAttributes, 1, 1},
                      AnswerFailure{"secondHalfRefused", FakeHost::Allocation::limitedAttributes, 2, 1},
                      AnswerFailure{"wholeRefused", FakeHost::Allocation::limitedAttributes, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SenderTest, AnswerReportsTheResultOfSending)
{
    ASSERT_EQ(ask(), kResultOk);
    peer->forward = [](IMessage*) { return kResultFalse; };
    sender.publish(sender.stream.load(), ticket, true, makePacket(1));
    EXPECT_EQ(ask(), kResultFalse);
    EXPECT_EQ(peer->received.size(), 1u);
}

TEST_F(SenderTest, ForgettingThePeerRestartsTicketsAndEndsTheStream)
{
    ticket = 10;
    ASSERT_EQ(ask(), kResultOk);
    sender.forgetPeer();
    EXPECT_EQ(sender.stream.load(), 0u);
    EXPECT_EQ(sender.streamTicket.load(), 0);
    Sender::Snapshot snapshot;
    EXPECT_FALSE(sender.capturing(fakeNow, snapshot));
    EXPECT_EQ(request(1, 1, 1), kResultOk) << "a new peer starts at ticket 1";
    EXPECT_NE(sender.stream.load(), 0u);
    EXPECT_EQ(sender.streamTicket.load(), 1);
}

// --- The data-exchange queue ---------------------------------------------------------------

class SenderQueueTest : public SenderTest
{
protected:
    IPtr<FakeExchange> exchange = owned(new FakeExchange(3));
    void SetUp() override
    {
        SenderTest::SetUp();
        host->exchange = exchange;
    }
    void TearDown() override
    {
        sender.closeQueue();
        host->exchange = nullptr;
        SenderTest::TearDown();
    }
    uint32 references()
    {
        exchange->addRef();
        return exchange->release();
    }
};

TEST_F(SenderQueueTest, OpensTheQueueAsAgreed)
{
    const uint32 before = references();
    sender.openQueue(host, processor, true);
    ASSERT_TRUE(sender.queueOpen());
    EXPECT_EQ(exchange->openedFor, processor);
    EXPECT_EQ(exchange->requestedSize, 5408u);
    EXPECT_EQ(exchange->requestedBlocks, 3u);
    EXPECT_EQ(exchange->requestedAlignment, 32u);
    EXPECT_EQ(exchange->context, 0x4F4C5656u);
    EXPECT_EQ(references(), before + 1) << "the service is held while the queue is open";
    sender.openQueue(host, processor, true);
    EXPECT_EQ(exchange->opens, 1) << "one queue at a time";
    sender.closeQueue();
    EXPECT_FALSE(sender.queueOpen());
    EXPECT_EQ(exchange->closes, 1);
    EXPECT_EQ(references(), before);
    sender.closeQueue();
    EXPECT_EQ(exchange->closes, 1);
}

struct NoQueue {
    const char* name;
    bool connected;
    bool context;
    bool offered;
    bool failOpen;
    bool invalidId;
};

class WithoutQueue : public SenderQueueTest, public ::testing::WithParamInterface<NoQueue>
{};

TEST_P(WithoutQueue, MessagesCarryEveryPacket)
{
    const NoQueue c = GetParam();
    exchange->failOpen = c.failOpen;
    exchange->answerInvalidId = c.invalidId;
    if (!c.offered)
        host->exchange = nullptr;
    sender.openQueue(c.context ? host.get() : nullptr, processor, c.connected);
    EXPECT_FALSE(sender.queueOpen());

    ASSERT_EQ(ask(0), kResultOk);
    sender.publish(sender.stream.load(), ticket, false, makePacket(5));
    EXPECT_EQ(exchange->sentBlocks.load(), 0);
    ASSERT_EQ(ask(1), kResultOk);
    ASSERT_EQ(peer->received.size(), 1u);
    EXPECT_EQ(answered(0)->sequence, 5u);
}

INSTANTIATE_TEST_SUITE_P(Conditions, WithoutQueue,
                         ::testing::Values(NoQueue{"notConnected", false, true, true, false, false},
                                           NoQueue{"noHostContext", true, false, true, false, false},
                                           NoQueue{"notOffered", true, true, false, false, false},
                                           NoQueue{"openFails", true, true, true, true, false},
                                           NoQueue{"invalidId", true, true, true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SenderQueueTest, BlockCarriesTheStreamTicketThenThePacket)
{
    sender.openQueue(host, processor, true);
    ASSERT_TRUE(sender.queueOpen());
    const Packet packet = makePacket(77);
    sender.publish(3, 0x0102030405060708, false, packet);
    const auto blocks = exchange->pending();
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0].size(), 5408u);
    const unsigned char ticketBytes[8] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(std::memcmp(blocks[0].data(), ticketBytes, 8), 0);
    EXPECT_EQ(std::vector<unsigned char>(blocks[0].begin() + 8, blocks[0].end()), bytesOf(packet));
}

TEST_F(SenderQueueTest, QueueAloneWhenMessagesAreNotWantedBothOtherwise)
{
    sender.openQueue(host, processor, true);
    ASSERT_EQ(ask(0), kResultOk);
    sender.publish(sender.stream.load(), ticket, false, makePacket(1));
    ASSERT_EQ(ask(1), kResultOk);
    EXPECT_TRUE(peer->received.empty()) << "queue only";
    sender.publish(sender.stream.load(), ticket, true, makePacket(2));
    ASSERT_EQ(ask(1), kResultOk);
    ASSERT_EQ(peer->received.size(), 1u);
    EXPECT_EQ(answered(0)->sequence, 2u);
    EXPECT_EQ(exchange->sentBlocks.load(), 2);
}

TEST_F(SenderQueueTest, FullQueueDropsThePacketForTheQueueOnly)
{
    sender.openQueue(host, processor, true);
    ASSERT_EQ(ask(1), kResultOk);
    for (std::uint64_t sequence = 1; sequence <= 4; ++sequence)
        sender.publish(sender.stream.load(), ticket, true, makePacket(sequence));
    EXPECT_EQ(exchange->sentBlocks.load(), 3);
    EXPECT_EQ(exchange->refusedLocks.load(), 1);
    ASSERT_EQ(ask(1), kResultOk);
    ASSERT_EQ(peer->received.size(), 1u);
    EXPECT_EQ(answered(0)->sequence, 4u);
    // Once the host delivered, blocks are free again.
    int delivered = 0;
    IPtr<ReceiverAdapter> receiver = owned(new ReceiverAdapter);
    receiver->received = [&](DataExchangeUserContextID, uint32 n, DataExchangeBlock*, TBool) { delivered += n; };
    exchange->receiver = receiver;
    EXPECT_EQ(exchange->deliver(), 3);
    EXPECT_EQ(delivered, 3);
    exchange->receiver = nullptr;
    sender.publish(sender.stream.load(), ticket, false, makePacket(5));
    EXPECT_EQ(exchange->sentBlocks.load(), 4);
}

struct BadBlock {
    const char* name;
    std::optional<uint32> size;
    bool nullData;
};

class UnusableBlock : public SenderQueueTest, public ::testing::WithParamInterface<BadBlock>
{};

TEST_P(UnusableBlock, IsReturnedUnsent)
{
    const BadBlock c = GetParam();
    exchange->usableSize = c.size;
    exchange->nullData = c.nullData;
    sender.openQueue(host, processor, true);
    ASSERT_TRUE(sender.queueOpen());
    sender.publish(1, 1, false, makePacket(1));
    EXPECT_EQ(exchange->sentBlocks.load(), 0);
    EXPECT_EQ(exchange->returnedUnsent.load(), 1);
    EXPECT_TRUE(exchange->pending().empty());
}

INSTANTIATE_TEST_SUITE_P(Blocks, UnusableBlock,
                         ::testing::Values(BadBlock{"oneByteShort", 5407, false}, BadBlock{"empty", 0, false},
                                           BadBlock{"nullData", std::nullopt, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SenderQueueTest, LargerBlocksAreUsed)
{
    exchange->usableSize = 8192;
    sender.openQueue(host, processor, true);
    sender.publish(1, 1, false, makePacket(1));
    EXPECT_EQ(exchange->sentBlocks.load(), 1);
}

TEST_F(SenderQueueTest, AfterClosingMessagesCarryEveryPacket)
{
    sender.openQueue(host, processor, true);
    sender.closeQueue();
    ASSERT_EQ(ask(0), kResultOk);
    sender.publish(sender.stream.load(), ticket, false, makePacket(3));
    EXPECT_EQ(exchange->sentBlocks.load(), 0);
    ASSERT_EQ(ask(1), kResultOk);
    ASSERT_EQ(peer->received.size(), 1u);
}

} // namespace
