#include "editor/input/key_modal.h"

#include "editor/input/dial_drag.h"
#include "editor/parameter_access_fake.h"

#include <gtest/gtest.h>

namespace olventra::vst3 {
namespace {

using testing::beginCall;
using testing::endCall;
using testing::gestureCalls;
using testing::ParameterAccessFake;

struct ModalCase {
    const char* name;
    ModalKey key;
    ModalState state;
    ModalAction first;
};

ModalState with(void (*change)(ModalState&))
{
    ModalState s;
    s.windowFocused = true;
    change(s);
    return s;
}

class ModalKeys : public ::testing::TestWithParam<ModalCase>
{};

TEST_P(ModalKeys, FirstPressActsRepeatsAndHeldKeysAreConsumed)
{
    const ModalCase c = GetParam();
    HeldKeys held;
    EXPECT_EQ(modalDown(held, c.key, false, c.state), c.first) << c.name;
    if (c.first == ModalAction::notConsumed) {
        EXPECT_FALSE(held.held(c.key)) << c.name;
        EXPECT_FALSE(held.release(c.key)) << c.name; // the host gets the key-up as well
        return;
    }
    // Auto-repeats while held do not act again, and the key-up is swallowed once.
    EXPECT_EQ(modalDown(held, c.key, true, c.state), ModalAction::consumed) << c.name;
    EXPECT_TRUE(held.release(c.key)) << c.name;
    EXPECT_FALSE(held.release(c.key)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModalKeys,
    ::testing::Values(
        ModalCase{"escape, nothing open", ModalKey::escape, with([](ModalState&) {}), ModalAction::notConsumed},
        ModalCase{"escape, save dialog", ModalKey::escape, with([](ModalState& s) { s.saveOpen = true; }),
                  ModalAction::cancelSave},
        ModalCase{"escape, save dialog over a menu", ModalKey::escape,
                  with([](ModalState& s) { s.saveOpen = s.menuOpen = true; }), ModalAction::cancelSave},
        ModalCase{"escape, menu", ModalKey::escape, with([](ModalState& s) { s.menuOpen = true; }),
                  ModalAction::closeMenu},
        ModalCase{"escape, value entry", ModalKey::escape,
                  with([](ModalState& s) { s.menuOpen = s.numericMode = true; }), ModalAction::closeMenu},
        ModalCase{"escape, browser", ModalKey::escape, with([](ModalState& s) { s.browserOpen = true; }),
                  ModalAction::closeOverlays},
        ModalCase{"escape, browser search", ModalKey::escape,
                  with([](ModalState& s) { s.browserOpen = s.searchFocused = true; }), ModalAction::clearSearch},
        ModalCase{"escape, help", ModalKey::escape, with([](ModalState& s) { s.helpOpen = true; }),
                  ModalAction::closeOverlays},
        ModalCase{"escape, dial drag", ModalKey::escape, with([](ModalState& s) { s.dialDragging = true; }),
                  ModalAction::closeOverlays},
        ModalCase{"escape, resize drag", ModalKey::escape, with([](ModalState& s) { s.resizing = true; }),
                  ModalAction::closeOverlays},
        ModalCase{"escape, browser without our focus", ModalKey::escape,
                  with([](ModalState& s) { s.browserOpen = true, s.windowFocused = false; }), ModalAction::notConsumed},
        ModalCase{"enter, nothing open", ModalKey::enter, with([](ModalState& s) { s.browserOpen = true; }),
                  ModalAction::notConsumed},
        ModalCase{"enter, menu", ModalKey::enter, with([](ModalState& s) { s.menuOpen = true; }),
                  ModalAction::selectMenuRow},
        ModalCase{"enter, value entry", ModalKey::enter, with([](ModalState& s) { s.menuOpen = s.numericMode = true; }),
                  ModalAction::applyNumeric},
        ModalCase{"enter, save dialog", ModalKey::enter, with([](ModalState& s) { s.saveOpen = true; }),
                  ModalAction::saveBank},
        ModalCase{"enter, save dialog on Cancel", ModalKey::enter,
                  with([](ModalState& s) { s.saveOpen = s.cancelFocused = true; }), ModalAction::cancelSave}));

TEST(ModalKeysHeld, EscapeAndEnterAreHeldSeparatelyAndFocusLossForgetsBoth)
{
    HeldKeys held;
    ModalState menu;
    menu.menuOpen = true;
    EXPECT_EQ(modalDown(held, ModalKey::escape, false, menu), ModalAction::closeMenu);
    EXPECT_EQ(modalDown(held, ModalKey::enter, false, menu), ModalAction::selectMenuRow);
    EXPECT_EQ(held.bits(), 3u);
    held.clear();
    EXPECT_FALSE(held.release(ModalKey::escape));
    EXPECT_FALSE(held.release(ModalKey::enter));
}

TEST(ModalKeysHeld, ARepeatArrivingFirstIsConsumedWithoutActing)
{
    // The first key-down went elsewhere (another window had focus): its repeats do not act.
    HeldKeys held;
    ModalState save;
    save.saveOpen = true;
    EXPECT_EQ(modalDown(held, ModalKey::escape, true, save), ModalAction::consumed);
    EXPECT_TRUE(held.held(ModalKey::escape));
}

TEST(ModalKeysHeld, HoldingEscapeDuringADragEndsTheGestureOnce)
{
    ParameterAccessFake host;
    Slots slots;
    EditHistory history{host, slots};
    DialDrag drag{history};
    HeldKeys held;

    drag.begin(kMix, 300);
    drag.move(329); // down: Mix starts at the top
    auto escape = [&](bool repeat) {
        ModalState state;
        state.windowFocused = true;
        state.dialDragging = drag.active();
        if (modalDown(held, ModalKey::escape, repeat, state) == ModalAction::closeOverlays) {
            drag.end();
        }
    };
    escape(false);
    escape(true);
    escape(true);
    EXPECT_TRUE(held.release(ModalKey::escape));

    EXPECT_TRUE(host.gesturesBalanced());
    EXPECT_EQ(host.calls.back(), endCall(kMix));
    EXPECT_EQ(history.undoStack().size(), 1u);
    // With the drag over, a new Escape goes to the host.
    ModalState idle;
    idle.windowFocused = true;
    EXPECT_EQ(modalDown(held, ModalKey::escape, false, idle), ModalAction::notConsumed);
}

} // namespace
} // namespace olventra::vst3
