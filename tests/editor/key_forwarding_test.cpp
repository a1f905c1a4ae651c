#include "editor/input/key_forwarding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace olventra::vst3 {
namespace {

constexpr std::uint32_t space = 65;
constexpr std::uint32_t shift = 50;
constexpr std::uint32_t letterX = 53;
constexpr std::uint32_t control = 37;

// Records what the host's window receives, as the editor would send it.
struct HostWindow {
    KeyForwarding forwarding;
    std::vector<std::string> received;

    void keyDown(std::uint32_t id, bool repeat = false)
    {
        if (forwarding.press({id, 0}, repeat)) {
            received.push_back("press " + std::to_string(id));
            forwarding.pressSent({id, 0});
        }
    }
    void keyUp(std::uint32_t id)
    {
        if (forwarding.release({id, 0}))
            received.push_back("release " + std::to_string(id));
    }
    void focusLossOrClose()
    {
        for (const NativeKey& owed : forwarding.releaseAll())
            received.push_back("release " + std::to_string(owed.id));
    }
};

using Received = std::vector<std::string>;

TEST(KeyForwarding, HoldingSpaceSendsOnePressAndOneRelease)
{
    HostWindow host;
    host.keyDown(space);
    host.keyDown(space, true);
    host.keyDown(space, true);
    host.keyUp(space);
    EXPECT_EQ(host.received, (Received{"press 65", "release 65"}));
    EXPECT_FALSE(host.forwarding.anyOutstanding());
}

TEST(KeyForwarding, AnotherKeyWhileSpaceIsHeldKeepsSpacesRelease)
{
    for (const std::uint32_t other : {shift, letterX, control}) {
        SCOPED_TRACE(other);
        HostWindow host;
        host.keyDown(space);
        host.keyDown(other);
        host.keyUp(other);
        host.keyUp(space);
        const std::string code = std::to_string(other);
        EXPECT_EQ(host.received, (Received{"press 65", "press " + code, "release " + code, "release 65"}));
    }
    // Released in the other order, or the other key still down when Space goes up.
    HostWindow host;
    host.keyDown(space);
    host.keyDown(shift);
    host.keyUp(space);
    host.keyUp(shift);
    EXPECT_EQ(host.received, (Received{"press 65", "press 50", "release 65", "release 50"}));
}

TEST(KeyForwarding, FocusLossWhileHeldReleasesEachKeyOnceAndTheRealKeyUpsAreNotSentAgain)
{
    HostWindow host;
    host.keyDown(space);
    host.keyDown(control);
    host.focusLossOrClose(); // focus goes to another window
    host.keyUp(space);       // the real key-ups, or closing the editor
    host.keyUp(control);
    host.focusLossOrClose();
    EXPECT_EQ(host.received, (Received{"press 65", "press 37", "release 37", "release 65"}));
}

TEST(KeyForwarding, ASecondPressWhileOneIsOutstandingIsSwallowed)
{
    HostWindow host;
    host.keyDown(space);
    host.keyDown(space); // a second press before the release arrived
    host.keyUp(space);
    host.keyDown(space);
    host.keyUp(space);
    EXPECT_EQ(host.received, (Received{"press 65", "release 65", "press 65", "release 65"}));
}

TEST(KeyForwarding, NothingIsOwedWhenNoPressWasSent)
{
    KeyForwarding forwarding;
    EXPECT_FALSE(forwarding.press({space, 0}, true)); // a repeat whose press went elsewhere
    EXPECT_FALSE(forwarding.press({0, 0}, false));    // a key the host delivered itself
    forwarding.pressSent({0, 0});
    EXPECT_FALSE(forwarding.release({space, 0}));
    EXPECT_FALSE(forwarding.release({0, 0}));
    EXPECT_TRUE(forwarding.releaseAll().empty());
}

TEST(KeyForwarding, TheSyntheticReleaseCarriesTheKeyAsItWasPressed)
{
    KeyForwarding forwarding;
    forwarding.pressSent({control, 0x14});
    forwarding.pressSent({space, 0x11});
    EXPECT_TRUE(forwarding.outstanding(space));
    EXPECT_EQ(forwarding.releaseAll(), (std::vector<NativeKey>{{control, 0x14}, {space, 0x11}})) << "in id order";
    EXPECT_FALSE(forwarding.anyOutstanding());
}

TEST(KeyForwarding, KeysBeyondEightBitsAreToldApart)
{
    // A Win32 layer's virtual keys and scan codes do not fit X's key codes.
    HostWindow host;
    host.keyDown(0x10020);
    host.keyDown(0x20);
    host.keyUp(0x10020);
    host.keyUp(0x20);
    EXPECT_EQ(host.received, (Received{"press 65568", "press 32", "release 65568", "release 32"}));
}

} // namespace
} // namespace olventra::vst3
