#include "editor/key_space_forwarding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace olventra::vst3 {
namespace {

constexpr std::uint32_t hostWindow = 0x2a00007;

// Records what the host's window receives, as the editor would send it.
struct HostWindow {
    SpaceForwarding forwarding;
    std::vector<std::string> received;

    void keyDown(bool repeat)
    {
        if (const auto target = forwarding.press(repeat, hostWindow)) {
            received.push_back("press");
            forwarding.pressSent(*target);
        }
    }
    void keyUpOrFocusLoss()
    {
        if (forwarding.release()) {
            received.push_back("release");
        }
    }
};

TEST(SpaceForwarding, HoldingSpaceSendsOnePressAndOneRelease)
{
    HostWindow host;
    host.keyDown(false);
    host.keyDown(true);
    host.keyDown(true);
    host.keyUpOrFocusLoss();
    EXPECT_EQ(host.received, (std::vector<std::string>{"press", "release"}));
    EXPECT_FALSE(host.forwarding.outstanding());
}

TEST(SpaceForwarding, FocusLossWhileHeldReleasesOnceAndTheRealKeyUpIsNotSentAgain)
{
    HostWindow host;
    host.keyDown(false);
    host.keyUpOrFocusLoss(); // focus goes to another window
    host.keyUpOrFocusLoss(); // the real key-up, or closing the editor
    EXPECT_EQ(host.received, (std::vector<std::string>{"press", "release"}));
}

TEST(SpaceForwarding, ASecondPressWhileOneIsOutstandingIsSwallowed)
{
    HostWindow host;
    host.keyDown(false);
    host.keyDown(false); // a second press before the release arrived
    host.keyUpOrFocusLoss();
    host.keyDown(false);
    host.keyUpOrFocusLoss();
    EXPECT_EQ(host.received, (std::vector<std::string>{"press", "release", "press", "release"}));
}

TEST(SpaceForwarding, NothingIsOwedWhenNoPressWasSent)
{
    SpaceForwarding forwarding;
    EXPECT_FALSE(forwarding.press(true, hostWindow).has_value()); // a repeat whose press went elsewhere
    EXPECT_FALSE(forwarding.press(false, 0).has_value());         // no host window to send to
    EXPECT_FALSE(forwarding.release().has_value());
}

} // namespace
} // namespace olventra::vst3
