#include "controller/controller.h"

#include "transport_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace telemetry_test;
using namespace Steinberg;
using namespace Steinberg::Vst;
namespace visual = olventra::vst3::visual;
using olventra::vst3::Controller;

class ControllerTelemetry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fakeNow = 1000000;
        olventra::platform::setClockForTesting(fakeClock);
        ASSERT_EQ(controller->initialize(host), kResultOk);
        ASSERT_EQ(controller->connect(peer), kResultOk);
    }
    void TearDown() override
    {
        controller->terminate();
        olventra::platform::setClockForTesting(nullptr);
    }

    tresult answer(std::int64_t ticket, const visual::Packet& packet)
    {
        const auto bytes = bytesOf(packet);
        auto message = makeMessage(visual::answer, {{visual::attribute::ticket, ticket}});
        message->getAttributes()->setBinary(visual::attribute::packet, bytes.data(), uint32(bytes.size()));
        return controller->notify(message);
    }

    IPtr<FakeHost> host = owned(new FakeHost);
    IPtr<Peer> peer = owned(new Peer);
    IPtr<Controller> controller = owned(new Controller);
    visual::Packet out{};
};

TEST_F(ControllerTelemetry, AnswersTheReceiverInterfaceFirstAndTheOthersAfterIt)
{
    IDataExchangeReceiver* receiver = nullptr;
    ASSERT_EQ(controller->queryInterface(IDataExchangeReceiver::iid, reinterpret_cast<void**>(&receiver)), kResultOk);
    EXPECT_EQ(receiver, static_cast<IDataExchangeReceiver*>(controller.get()));
    IEditController* edit = nullptr;
    ASSERT_EQ(receiver->queryInterface(IEditController::iid, reinterpret_cast<void**>(&edit)), kResultOk);
    EXPECT_EQ(edit, static_cast<IEditController*>(controller.get()));
    IConnectionPoint* point = nullptr;
    ASSERT_EQ(receiver->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&point)), kResultOk);
    edit->release();
    point->release();
    receiver->release();
}

TEST_F(ControllerTelemetry, PollsThroughTheConnectionAndTakesAnswersInNotify)
{
    EXPECT_FALSE(Controller::poll(controller, true, out));
    ASSERT_EQ(peer->received.size(), 1u);
    EXPECT_EQ(peer->received[0].id, visual::ask);
    EXPECT_EQ(peer->received[0].integer("ticket"), 1);
    EXPECT_EQ(answer(1, makePacket(4)), kResultOk);
    EXPECT_EQ(answer(1, makePacket(4)), kResultFalse);
    EXPECT_TRUE(Controller::poll(controller, true, out));
    EXPECT_EQ(out.sequence, 4u);
}

TEST_F(ControllerTelemetry, OtherMessagesGoToTheBaseClass)
{
    EXPECT_EQ(controller->notify(makeMessage("Something.Else", {})), kResultFalse);
    EXPECT_EQ(controller->notify(nullptr), kInvalidArgument);
}

TEST_F(ControllerTelemetry, QueueBlocksArriveThroughTheReceiverInterface)
{
    IDataExchangeReceiver* receiver = controller;
    TBool background = 1;
    receiver->queueOpened(visual::queueContext, visual::blockBytes, background);
    EXPECT_EQ(background, 0);
    Controller::poll(controller, true, out);
    auto block = makeBlock(1, makePacket(2));
    DataExchangeBlock list{block.data(), uint32(block.size()), 0};
    receiver->onDataExchangeBlocksReceived(visual::queueContext, 1, &list, 0);
    EXPECT_TRUE(Controller::poll(controller, true, out));
    EXPECT_EQ(peer->received.back().integer("fallback"), 0);
    receiver->queueClosed(visual::queueContext);
    Controller::poll(controller, true, out);
    EXPECT_EQ(peer->received.back().integer("fallback"), 1);
}

TEST_F(ControllerTelemetry, DisconnectForgetsTheInterest)
{
    Controller::poll(controller, true, out);
    ASSERT_EQ(controller->disconnect(peer), kResultOk);
    EXPECT_EQ(answer(1, makePacket(1)), kResultFalse);
    ASSERT_EQ(controller->connect(peer), kResultOk);
    const std::size_t sent = peer->received.size();
    EXPECT_FALSE(Controller::poll(controller, false, out)) << "nothing to withdraw";
    EXPECT_EQ(peer->received.size(), sent);
    Controller::poll(controller, true, out);
    EXPECT_EQ(peer->received.back().integer("ticket"), 2) << "tickets keep rising";
}

TEST_F(ControllerTelemetry, DisconnectFromAnotherPointKeepsTheInterest)
{
    Controller::poll(controller, true, out);
    IPtr<Peer> stranger = owned(new Peer);
    EXPECT_EQ(controller->disconnect(stranger), kResultFalse);
    EXPECT_EQ(answer(1, makePacket(1)), kResultOk);
}

TEST(ControllerPoll, RefusesAnotherEditController)
{
    IPtr<EditController> other = owned(new EditController);
    visual::Packet out{};
    EXPECT_FALSE(Controller::poll(other, true, out));
    EXPECT_FALSE(Controller::poll(nullptr, true, out));
}

} // namespace
