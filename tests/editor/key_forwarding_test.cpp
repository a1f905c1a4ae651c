#include "editor/input/key_forwarding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace olventra::vst3 {
namespace {

constexpr std::uint32_t hostWindow = 0x2a00007;
constexpr std::uint8_t space = 65;
constexpr std::uint8_t shift = 50;
constexpr std::uint8_t letterX = 53;
constexpr std::uint8_t control = 37;

// Records what the host's window receives, as the editor would send it.
struct HostWindow {
    KeyForwarding forwarding;
    std::vector<std::string> received;

    void keyDown(std::uint8_t code, bool repeat = false)
    {
        if (const auto target = forwarding.press(code, repeat, hostWindow)) {
            received.push_back("press " + std::to_string(code));
            forwarding.pressSent(code, 0, *target);
        }
    }
    void keyUp(std::uint8_t code)
    {
        if (forwarding.release(code))
            received.push_back("release " + std::to_string(code));
    }
    void focusLossOrClose()
    {
        for (const KeyForwarding::Owed& owed : forwarding.releaseAll())
            received.push_back("release " + std::to_string(owed.code));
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
    for (const std::uint8_t other : {shift, letterX, control}) {
        SCOPED_TRACE(int{other});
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
    EXPECT_FALSE(forwarding.press(space, true, hostWindow).has_value()); // a repeat whose press went elsewhere
    EXPECT_FALSE(forwarding.press(space, false, 0).has_value());         // no host window to send to
    EXPECT_FALSE(forwarding.press(0, false, hostWindow).has_value());    // a key the host delivered itself
    EXPECT_FALSE(forwarding.release(space).has_value());
    EXPECT_TRUE(forwarding.releaseAll().empty());
}

TEST(KeyForwarding, TheReleaseGoesWhereThePressWentWithThePressState)
{
    KeyForwarding forwarding;
    forwarding.pressSent(space, 0x11, hostWindow);
    const auto owed = forwarding.releaseAll();
    ASSERT_EQ(owed.size(), 1u);
    EXPECT_EQ(owed[0].window, hostWindow);
    EXPECT_EQ(owed[0].code, space);
    EXPECT_EQ(owed[0].state, 0x11);
}

} // namespace
} // namespace olventra::vst3
