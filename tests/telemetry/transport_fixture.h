#pragma once

// Shared pieces of the transport tests: a component connected through the fake host, a settable
// clock, and builders for requests, answers, packets and queue blocks.

#include "fake_host.h"
#include "platform/monotonic_clock.h"
#include "telemetry/packet.h"
#include "telemetry/protocol.h"

#include "hosting/host_message.h"
#include "public.sdk/source/vst/vstcomponentbase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace telemetry_test {

inline std::atomic<std::int64_t> fakeNow{1000000};
inline std::int64_t fakeClock()
{
    return fakeNow.load();
}

// A packet whose bins all carry `level`, stamped `age` ms before the fake now.
inline olventra::vst3::visual::Packet makePacket(std::uint64_t sequence, std::int64_t age = 0, float level = 0.5f)
{
    olventra::vst3::visual::Packet packet;
    for (std::size_t k = 0; k < packet.bins.size(); ++k)
        packet.bins[k] = {-level, level, -level / 2, level / 2, 0.0f, float(k) / 1000.0f, 3.0f};
    packet.sequence = sequence;
    packet.stamp = fakeNow.load() - age;
    packet.engaged = 1;
    return packet;
}

inline std::vector<unsigned char> bytesOf(const olventra::vst3::visual::Packet& packet)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(&packet);
    return {begin, begin + olventra::vst3::visual::packetBytes};
}

inline std::vector<unsigned char> makeBlock(std::int64_t ticket, const olventra::vst3::visual::Packet& packet)
{
    std::vector<unsigned char> block(olventra::vst3::visual::blockBytes);
    std::memcpy(block.data(), &ticket, 8);
    std::memcpy(block.data() + 8, &packet, olventra::vst3::visual::packetBytes);
    return block;
}

// A message as the host would carry it; attributes left out when not given.
inline Steinberg::IPtr<Steinberg::Vst::IMessage>
makeMessage(const char* id, std::initializer_list<std::pair<const char*, std::optional<std::int64_t>>> ints)
{
    auto message = Steinberg::owned(static_cast<Steinberg::Vst::IMessage*>(new olventra::hosting::HostMessage));
    if (id)
        message->setMessageID(id);
    for (const auto& [name, value] : ints)
        if (value)
            message->getAttributes()->setInt(name, *value);
    return message;
}

// One end of the connection: a component initialised with the fake host and connected to a
// recording peer, with the fake clock in force.
class ConnectedComponent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fakeNow = 1000000;
        olventra::platform::setClockForTesting(fakeClock);
        ASSERT_EQ(connection->initialize(host), Steinberg::kResultOk);
        ASSERT_EQ(connection->connect(peer), Steinberg::kResultOk);
    }
    void TearDown() override
    {
        connection->terminate();
        olventra::platform::setClockForTesting(nullptr);
    }

    Steinberg::IPtr<FakeHost> host = Steinberg::owned(new FakeHost);
    Steinberg::IPtr<Peer> peer = Steinberg::owned(new Peer);
    Steinberg::IPtr<Steinberg::Vst::ComponentBase> connection = Steinberg::owned(new Steinberg::Vst::ComponentBase);
};

} // namespace telemetry_test
