// The editor in a real X server (a private Xvfb): embedding, host- and grip-driven resizes,
// hiding, two editors, a host that destroys its window first, what stays registered, and real
// pointer and key input reaching the host as gestures.
#include "editor_fixture.h"
#include "host_handler_fake.h"
#include "openbox_manager.h"
#include "x11_editor_fixture.h"

#include "editor/input/numeric_entry.h"
#include "editor/layout/dial_math.h"
#include "editor/user_texts.h"
#include "platform/x11/editor_view/x11_editor_view.h"

#include <xkbcommon/xkbcommon-keysyms.h>

namespace olventra::testing {
namespace {

// Drives the editor's window from two sides: the test calls the view as a host does, and a probe
// works the X server with pointer and key input and reads windows back. The editor's timer and
// connection handler run in the host's run loop, so that loop is pumped between sending input and
// reading its effect. Results show in what the host recorded: resize requests, edits, and the
// timers and handlers still registered. The later fixture builds the editor object directly, to
// reach its internal state and a fake telemetry poll, and its tests end with removed, a cleared
// frame, a cleared host view and release, in that order.
TEST_F(X11Editor, EmbedsAMappedPaintedChildWithXembedInfo)
{
    attach();
    const xcb_window_t child = editorWindow();
    ASSERT_NE(child, 0u);
    const auto geometry = probe->geometry(child);
    EXPECT_EQ(geometry.x, 0);
    EXPECT_EQ(geometry.y, 0);
    EXPECT_EQ(geometry.width, 1120);
    EXPECT_EQ(geometry.height, 680);
    EXPECT_EQ(probe->mapState(child), XCB_MAP_STATE_VIEWABLE) << "we map ourselves";
    // The XEmbed property holds a version word and a flags word. Both are 0, so the mapped flag is
    // not set, and the viewable state checked above comes from the editor mapping its own window
    // instead of waiting for an embedder to do it.
    EXPECT_EQ(probe->property32(child, "_XEMBED_INFO"), (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(host->timerCount(), 1u);
    EXPECT_EQ(host->handlerCount(), 1u);
    EXPECT_GT(host->timerCalls(), 0u);
    EXPECT_EQ(paintedPixel(*probe, *host, child, 150, 5, 0x242526u), 0x242526u) << "the header was painted";
    EXPECT_EQ(paintedPixel(*probe, *host, child, 430, 8, 0x0e0f11u), 0x0e0f11u) << "the name cell was painted";

    EXPECT_EQ(view->removed(), kResultOk);
    // Read straight after removed returns, with no pumping in between: unregistering has to be
    // finished inside that call, because a host may drop its run loop right afterwards.
    EXPECT_EQ(host->timerCount(), 0u) << "timer left registered";
    EXPECT_EQ(host->handlerCount(), 0u) << "event handler left registered";
    EXPECT_TRUE(probe->childrenSettled(host->window(), 0).empty()) << "window left behind";
    EXPECT_EQ(host->errorCount(), 0u);
}

// The accepted sizes keep the proportions of 1120 × 680. At width 1000 the height is 1000 × 680 /
// 1120 = 607.14, so 607 is taken and 608, one pixel more, is refused.
TEST_F(X11Editor, HostDrivenResizesFollowTheRule)
{
    attach();
    const xcb_window_t child = editorWindow();
    ASSERT_NE(child, 0u);
    ViewRect tooTall{0, 0, 1000, 608};
    EXPECT_EQ(view->onSize(&tooTall), kResultFalse);
    // A refused size must leave the window alone, so the loop runs for a while before the old
    // width is checked; reading at once could miss a resize still on its way.
    host->pumpFor(50ms);
    EXPECT_EQ(probe->geometry(child).width, 1120);

    ViewRect fits{0, 0, 1000, 607};
    EXPECT_EQ(view->onSize(&fits), kResultTrue);
    // The call only reports that the size was accepted. The X server applies it in its own time,
    // so the new width is waited for before height and pixels are read.
    EXPECT_TRUE(pumpUntil(*host, [&] { return probe->geometry(child).width == 1000; }));
    EXPECT_EQ(probe->geometry(child).height, 607);
    EXPECT_EQ(paintedPixel(*probe, *host, child, 990, 600, 0x242526u), 0x242526u) << "painted at the new size";
    view->removed();
}

// Here the editor proposes sizes and the host decides: a drag on the grip becomes resize requests
// recorded by the host, and the window itself follows once the host has granted one.
TEST_F(X11Editor, GripDragAndDoubleClickAskTheHost)
{
    attach();
    const xcb_window_t child = editorWindow();
    ASSERT_NE(child, 0u);
    // The host window sits at the root's origin (no window manager), so window = root pixels.
    probe->press(1108, 668);
    host->pumpFor(50ms);
    // Widths follow the pointer from 1120: 1060, 1000, 940 and 880 for the first four moves. The
    // fifth would give 820 and the sixth 760, but both are held at 840, so the sixth repeats a
    // width already asked for and sends nothing. Six moves therefore make five requests. The 2
    // pixels down per step must not disturb the proportions: 840 × 680 / 1120 = 510.
    for (int step = 1; step <= 6; ++step) {
        probe->move(1108 - 60 * step, 668 + 2 * step); // ends 360 left, 12 down
        host->pumpFor(30ms);
    }
    probe->release();
    // The result of this wait is not checked here. A shortfall is caught by the exact count below,
    // which also catches one request too many after the extra 100 ms.
    pumpUntil(*host, [&] { return host->resizes().size() >= 5; });
    host->pumpFor(100ms); // the release, and nothing more asked
    ASSERT_EQ(host->resizes().size(), 5u) << "one request per new width: 1060, 1000, 940, 880, 840";
    const ViewRect last = host->resizes().back().asked;
    EXPECT_EQ(last.getWidth(), 840);
    EXPECT_EQ(last.getHeight(), 510);
    EXPECT_EQ(host->resizes().back().result, kResultTrue);
    EXPECT_TRUE(pumpUntil(*host, [&] { return probe->geometry(child).width == 840; }));

    // Double-click on the grip, now at the bottom right of 840 × 510: back to full size.
    for (int click = 0; click < 2; ++click) {
        // (832, 502) lies 8 pixels inside the corner of the shrunken window. The first grip
        // position, (1108, 668), would now be outside it, which is why the previous resize has to
        // be complete before these clicks.
        probe->press(832, 502);
        probe->release();
    }
    pumpUntil(*host, [&] { return host->resizes().size() >= 6; });
    ASSERT_EQ(host->resizes().size(), 6u);
    EXPECT_EQ(host->resizes().back().asked.getWidth(), 1120);
    EXPECT_TRUE(pumpUntil(*host, [&] { return probe->geometry(child).width == 1120; }));
    view->removed();
}

// A host may attach first and hand over its frame later. The run loop is reached through the
// frame, so until setFrame no timer can exist, and setFrame itself must then register the timer
// and the handler.
TEST_F(X11Editor, FrameHandedOverAfterAttachingJoinsTheRunLoopThen)
{
    ASSERT_EQ(view->attached(parentOf(host), kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(host->timerCount(), 0u);
    ASSERT_EQ(view->setFrame(host), kResultTrue);
    EXPECT_EQ(host->timerCount(), 1u);
    EXPECT_EQ(host->handlerCount(), 1u);
    host->pumpFor(80ms);
    EXPECT_NE(editorWindow(), 0u);
    view->removed();
    EXPECT_EQ(host->timerCount(), 0u);
    EXPECT_EQ(host->handlerCount(), 0u);
}

// A failed attach must leave nothing behind, neither a child window nor a state that blocks the
// next attempt on the same view.
TEST_F(X11Editor, WithoutARunLoopAttachFailsCleanlyAndCanBeRetried)
{
    host->offerRunLoop(false);
    ASSERT_EQ(view->setFrame(host), kResultTrue);
    EXPECT_EQ(view->attached(parentOf(host), kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_TRUE(probe->childrenSettled(host->window(), 0).empty());

    host->offerRunLoop(true);
    // The frame that offered no run loop is taken back before the retry, so the second attempt
    // does not build on what the first one was given.
    view->setFrame(nullptr);
    attach();
    EXPECT_NE(editorWindow(), 0u);
    view->removed();
}

TEST_F(X11Editor, RefusesABadParentOrASecondAttach)
{
    ASSERT_EQ(view->setFrame(host), kResultTrue);
    // For this platform type the parent pointer carries the window id itself and is not an
    // address, hence the cast from an integer. Attaching to an id that names no window has to fail
    // before any timer is registered.
    void* notAWindow = reinterpret_cast<void*>(std::uintptr_t{0x1fffff});
    EXPECT_EQ(view->attached(notAWindow, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(host->timerCount(), 0u);
    ASSERT_EQ(view->attached(parentOf(host), kPlatformTypeX11EmbedWindowID), kResultTrue);
    // The second attach is refused while the first stays in force: the host window must end up
    // with exactly one child, and the later removed call still has an attached view to take down.
    EXPECT_EQ(view->attached(parentOf(host), kPlatformTypeX11EmbedWindowID), kResultFalse);
    host->pumpFor(50ms);
    EXPECT_EQ(probe->childrenSettled(host->window(), 1).size(), 1u);
    view->removed();
}

// The X server destroys the children along with a parent, so the editor's window vanishes without
// the editor having asked. Ticks, removed and the final release each have to cope with a window id
// that is already gone.
TEST_F(X11Editor, HostDestroyingItsWindowFirstIsSurvived)
{
    attach();
    ASSERT_NE(editorWindow(), 0u);
    host->destroyWindow();
    host->pumpFor(150ms); // ticks on a window that no longer exists
    EXPECT_EQ(view->removed(), kResultOk);
    // Run loop registrations are independent of the window, so they still have to be withdrawn
    // although there is no window left to close.
    EXPECT_EQ(host->timerCount(), 0u);
    EXPECT_EQ(host->handlerCount(), 0u);
    view->setFrame(nullptr);
    view = nullptr; // released after its window went: no crash
}

// Both editors live in one process and come from one module, so closing the first must not stop
// the timer or the drawing of the second.
TEST_F(X11Editor, TwoEditorsOfTwoInstancesOpenAndClose)
{
    attach();
    PluginInstance second(*module);
    // The locals are destroyed in reverse order: the second view goes before its host, and the
    // host before the plug-in instance that made the view.
    IPtr<EditorHost> secondHost = EditorHost::open(840, 510, "second host");
    IPtr<IPlugView> secondView = owned(second.controller()->createView("editor"));
    ASSERT_NE(secondView, nullptr);
    secondHost->setView(secondView);
    ViewRect small{0, 0, 840, 510};
    // The size is set before there is a window, so the child has to be created at 840 × 510 and
    // not at full size; the width check below relies on that.
    ASSERT_EQ(secondView->onSize(&small), kResultTrue);
    ASSERT_EQ(secondView->setFrame(secondHost), kResultTrue);
    ASSERT_EQ(secondView->attached(parentOf(secondHost), kPlatformTypeX11EmbedWindowID), kResultTrue);
    // Each host has a run loop of its own, so the two are pumped in turn to let both editors draw
    // and handle events side by side.
    for (int i = 0; i < 5; ++i) {
        host->pump(20ms);
        secondHost->pump(20ms);
    }
    const auto secondChildren = probe->childrenSettled(secondHost->window(), 1);
    ASSERT_EQ(secondChildren.size(), 1u);
    EXPECT_EQ(probe->geometry(secondChildren[0]).width, 840);

    EXPECT_EQ(view->removed(), kResultOk);
    secondHost->pumpFor(80ms);
    EXPECT_EQ(secondHost->timerCount(), 1u) << "the other editor keeps running";
    EXPECT_EQ(paintedPixel(*probe, *secondHost, secondChildren[0], 150, 5, 0x242526u), 0x242526u);
    EXPECT_EQ(secondView->removed(), kResultOk);
    EXPECT_EQ(secondHost->timerCount(), 0u);
    secondView->setFrame(nullptr);
    secondHost->setView(nullptr);
}

// Runs as one continuous session, in which each step starts from the value the previous one left:
// 0 to 1 by the drag, back to 0 by undo, to the typed value, and back to 0 by the forwarded undo.
TEST_F(X11Editor, RealPointerAndKeysChangeValuesAsOneGestureEach)
{
    attach();
    ASSERT_NE(editorWindow(), 0u);
    ComponentHandler& handler = plugin->handler();
    // Read from the controller, as a host would see the value, and not from what the editor
    // displays.
    const auto ratio = [&] { return plugin->controller()->getParamNormalized(kRatio); };
    ASSERT_EQ(ratio(), 0.0);

    // Drag Ratio 145 pixels up: from 1:1 to the top of its travel.
    handler.clear();
    probe->press(260, 600);
    host->pumpFor(30ms);
    // Five moves of 29 pixels make the 145, from y = 600 to y = 455.
    for (int step = 1; step <= 5; ++step) {
        probe->move(260, 600 - 29 * step);
        host->pumpFor(20ms);
    }
    probe->release();
    // Waits for the edit that ends the gesture and not merely for the value, since the value is
    // already right before the button's release has been handled.
    ASSERT_TRUE(pumpUntil(*host, [&] {
        const auto edits = handler.edits();
        return !edits.empty() && edits.back().kind == Edit::Kind::end;
    }));
    EXPECT_TRUE(oneGesture(handler.edits(), kRatio, 1.0));
    EXPECT_EQ(ratio(), 1.0);

    // Ctrl+Z in our window (the click took the keyboard focus) undoes the drag.
    handler.clear();
    // Control is pressed as a key of its own, so that the server puts it into the state of the
    // following z. It must stay down until z has been tapped.
    probe->key(XKB_KEY_Control_L, true);
    probe->tap(XKB_KEY_z);
    probe->key(XKB_KEY_Control_L, false);
    ASSERT_TRUE(pumpUntil(*host, [&] { return ratio() == 0.0; }));
    EXPECT_TRUE(oneGesture(handler.edits(), kRatio, 0.0));

    // Right click, "Edit value…", type 4 over the selected text, Enter.
    handler.clear();
    probe->rightClick(260, 600); // the menu's corner lands at (260, 554)
    host->pumpFor(60ms);
    // 100 pixels right of the menu's corner and 15 below it. Rows are 31 pixels high, so this is
    // the middle of the first row.
    probe->press(360, 569);
    probe->release();
    host->pumpFor(60ms);
    probe->tap(XKB_KEY_4);
    probe->tap(XKB_KEY_Return);
    // The expected value comes from the plug-in's own parser, so that it can be compared with ==
    // and needs no rounding tolerance.
    const double typed = vst3::parsePlainValue(kRatio, "4").value();
    ASSERT_TRUE(pumpUntil(*host, [&] { return ratio() == typed; }));
    EXPECT_TRUE(oneGesture(handler.edits(), kRatio, typed));

    // A host that also forwards keys is ignored while our window has the focus (no double undo),
    // and a plain Space is always the host's.
    handler.clear();
    EXPECT_EQ(view->onKeyDown(u'z', 0, hostCommand), kResultFalse);
    EXPECT_EQ(view->onKeyDown(u' ', hostKeySpace, 0), kResultFalse);
    host->pumpFor(40ms);
    EXPECT_TRUE(handler.edits().empty());
    EXPECT_EQ(ratio(), typed);

    // With the focus elsewhere, the forwarded Ctrl+Z is ours.
    probe->focus(host->window());
    // The editor learns of the focus change through an X event. Without this pause it could still
    // believe it has the focus and refuse the forwarded key.
    host->pumpFor(60ms);
    // The undo happens inside this call: the gesture is checked below without pumping the loop
    // again. The matching key up is not claimed, although the press was.
    EXPECT_EQ(view->onKeyDown(u'z', 0, hostCommand), kResultTrue);
    EXPECT_EQ(view->onKeyUp(u'z', 0, hostCommand), kResultFalse);
    EXPECT_TRUE(oneGesture(handler.edits(), kRatio, 0.0));
    EXPECT_EQ(view->onKeyDown(u' ', hostKeySpace, 0), kResultFalse);

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(host->errorCount(), 0u);
}

// Checks the remaining ways to change a dial, each as a complete gesture. The expected values are
// computed in dial positions and converted back, because one step is a fixed distance on the dial
// and not a fixed change of the normalized value.
TEST_F(X11Editor, WheelDoubleClickArrowsAndTheMenuKeyInARealWindow)
{
    attach();
    ASSERT_NE(editorWindow(), 0u);
    ComponentHandler& handler = plugin->handler();
    const auto value = [&](int p) { return plugin->controller()->getParamNormalized(static_cast<Vst::ParamID>(p)); };
    // Waits until at least n edits were recorded. A single change makes three: begin, the new
    // value, end.
    const auto calls = [&](std::size_t n) { return pumpUntil(*host, [&] { return handler.edits().size() >= n; }); };

    // One wheel notch up on Attack (button 4).
    handler.clear();
    // Read before anything has touched Attack, so it is also the default that the double-click
    // further down has to bring back.
    const double attack = value(kAttack);
    probe->wheel(434, 600, true);
    ASSERT_TRUE(calls(3));
    const double notched = vst3::undial(kAttack, vst3::dial(kAttack, attack) + vst3::dialStep);
    EXPECT_TRUE(oneGesture(handler.edits(), kAttack, notched));

    // A double-click resets it: the first click's empty drag, then one reset gesture.
    handler.clear();
    for (int click = 0; click < 2; ++click) {
        probe->press(434, 600);
        probe->release();
    }
    ASSERT_TRUE(calls(5));
    const auto edits = handler.edits();
    // Five edits: begin and end of the first click's drag, which changed nothing, at indexes 0 and
    // 1, then begin, value and end of the reset at 2 to 4. Hence the offset of 2 when the reset is
    // checked on its own.
    ASSERT_EQ(edits.size(), 5u);
    EXPECT_EQ(edits[1].kind, Edit::Kind::end) << "the first click's drag, empty";
    EXPECT_TRUE(oneGesture({edits.begin() + 2, edits.end()}, kAttack, attack));

    // Shift+Tab from nothing focuses Makeup; Right turns it by one dial step.
    handler.clear();
    probe->key(XKB_KEY_Shift_L, true);
    probe->tap(XKB_KEY_Tab); // arrives as ISO_Left_Tab
    probe->key(XKB_KEY_Shift_L, false);
    probe->tap(XKB_KEY_Right);
    ASSERT_TRUE(calls(3));
    // Makeup has not been touched yet, so its dial stands at 0.5 and one step to the right leads
    // to 0.5 + dialStep. The menu's reset below has to return it to 0.5.
    EXPECT_TRUE(oneGesture(handler.edits(), kMakeup, vst3::undial(kMakeup, 0.5 + vst3::dialStep)));

    // The Menu key opens its menu; Down and Enter pick "Reset to default".
    handler.clear();
    probe->tap(XKB_KEY_Menu);
    probe->tap(XKB_KEY_Down);
    probe->tap(XKB_KEY_Return);
    ASSERT_TRUE(calls(3));
    EXPECT_TRUE(oneGesture(handler.edits(), kMakeup, 0.5));
    EXPECT_EQ(view->removed(), kResultOk);
}

// A host that saw beginEdit must get its endEdit exactly once, also when the drag is cut short by
// something other than the button's release.
TEST_F(X11Editor, LostGrabOrRemovalMidDragEndsTheGestureOnce)
{
    attach();
    ASSERT_NE(editorWindow(), 0u);
    ComponentHandler& handler = plugin->handler();
    const auto ended = [&] {
        const auto edits = handler.edits();
        return !edits.empty() && edits.back().kind == Edit::Kind::end;
    };

    // Another client grabs the keyboard while Ratio is dragged: the drag ends there.
    probe->press(260, 600);
    host->pumpFor(30ms);
    probe->move(260, 550);
    host->pumpFor(30ms);
    ASSERT_TRUE(probe->grabKeyboard());
    ASSERT_TRUE(pumpUntil(*host, ended));
    // Taken after the gesture has ended. The pointer then moves another 70 pixels with the button
    // still down, and the value must not follow it.
    const double atGrab = plugin->controller()->getParamNormalized(kRatio);
    probe->move(260, 480);
    probe->release();
    probe->ungrabKeyboard();
    host->pumpFor(60ms);
    EXPECT_TRUE(oneGesture(handler.edits(), kRatio, atGrab)) << "nothing after the grab went";

    // The host removes the view while a drag runs: endEdit comes before the window goes.
    handler.clear();
    probe->press(260, 600);
    host->pumpFor(30ms);
    probe->move(260, 570);
    host->pumpFor(30ms);
    // No loop is pumped between this call and the check, so the end of the gesture has to be
    // reported before removed returns.
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(ended());
    EXPECT_EQ(handler.edits().front().kind, Edit::Kind::begin);
    // The button is still down on the server although the editor is gone; releasing it leaves no
    // pressed button behind.
    probe->release();
}

// X repeats a held key by sending further presses, which by default come with releases in between.
// Taken at face value they would toggle the power cell again and again, so the editor has to tell
// them from a real press.
TEST_F(X11Editor, HeldKeyAutoRepeatsAreToldFromPresses)
{
    attach();
    ASSERT_NE(editorWindow(), 0u);
    ComponentHandler& handler = plugin->handler();
    probe->press(500, 250); // the graph: takes the focus, changes nothing
    probe->release();
    host->pumpFor(60ms);
    // The focus starts from nothing, so the seventh Tab lands on the seventh control, the power
    // cell.
    for (int tab = 0; tab < 7; ++tab) // save, previous, next, browse, advanced, help, power
        probe->tap(XKB_KEY_Tab);
    host->pumpFor(60ms);

    // Enter held well past the server's repeat delay: the power cell acts once.
    handler.clear();
    probe->key(XKB_KEY_Return, true);
    host->pumpFor(1200ms);
    probe->key(XKB_KEY_Return, false);
    host->pumpFor(60ms);
    // Bypass is a toggle, which makes repeats visible: if a second press had acted, there would be
    // another gesture, and the value could be back at 0.
    EXPECT_TRUE(oneGesture(handler.edits(), kBypass, 1.0));

    // The release was seen: the next press acts again.
    handler.clear();
    probe->tap(XKB_KEY_Return);
    ASSERT_TRUE(pumpUntil(*host, [&] { return handler.edits().size() >= 3; }));
    EXPECT_TRUE(oneGesture(handler.edits(), kBypass, 0.0));
    EXPECT_EQ(view->removed(), kResultOk);
}

// The editor must translate key codes with the server's current keyboard map, not with the one it
// found when it opened.
TEST_F(X11Editor, KeyboardMapChangedWhileOpenIsFollowed)
{
    attach();
    ASSERT_NE(editorWindow(), 0u);
    ComponentHandler& handler = plugin->handler();
    const auto attack = [&] { return plugin->controller()->getParamNormalized(kAttack); };
    const double before = attack();
    // Gives the undo something to take back; only then can the remapped key show an effect.
    probe->wheel(434, 600, true);
    ASSERT_TRUE(pumpUntil(*host, [&] { return attack() != before; }));
    probe->press(500, 250); // the graph: takes the focus
    probe->release();

    // The key that typed q now types z: Ctrl with it undoes.
    const xcb_keycode_t key = probe->keycode(XKB_KEY_q);
    probe->remap(key, XKB_KEY_z, XKB_KEY_Z);
    // Lets the editor receive the server's notice of the new map before the key is used.
    host->pumpFor(100ms);
    handler.clear();
    probe->key(XKB_KEY_Control_L, true);
    probe->keyCode(key, true);
    probe->keyCode(key, false);
    probe->key(XKB_KEY_Control_L, false);
    // Kept in a variable, so that the old map is restored before the outcome is checked, whether
    // or not the undo arrived.
    const bool undone = pumpUntil(*host, [&] { return attack() == before; });
    probe->remap(key, XKB_KEY_q, XKB_KEY_Q);
    EXPECT_TRUE(undone);
    EXPECT_TRUE(oneGesture(handler.edits(), kAttack, before));
    EXPECT_EQ(view->removed(), kResultOk);
}

// The editor passes Space on to the host's window. For each press passed on, one release has to
// follow, even if the editor never sees the real one; otherwise the host would believe the key is
// still held.
TEST_F(X11Editor, SpaceReachesTheHostWindowAsOnePressAndOneRelease)
{
    attach();
    ASSERT_NE(editorWindow(), 0u);
    probe->watchKeys(host->window());
    probe->press(500, 250); // the graph: takes the focus, changes nothing
    probe->release();
    host->pumpFor(60ms);

    probe->key(XKB_KEY_space, true);
    host->pumpFor(60ms);
    probe->key(XKB_KEY_space, false);
    host->pumpFor(60ms);
    const std::vector<std::uint8_t> pair{XCB_KEY_PRESS, XCB_KEY_RELEASE};
    EXPECT_EQ(probe->sentKeys(), pair);

    // Held while the focus goes elsewhere: the host gets a release at once.
    probe->key(XKB_KEY_space, true);
    host->pumpFor(60ms);
    // The editor gets no key release once the focus has left it, so losing the focus is what has
    // to trigger the release it sends. The real key only comes up after the check.
    probe->focus(host->window());
    host->pumpFor(60ms);
    EXPECT_EQ(probe->sentKeys(), pair);
    probe->key(XKB_KEY_space, false);

    // Held while the editor closes: the same.
    probe->press(500, 250);
    probe->release();
    host->pumpFor(60ms);
    probe->key(XKB_KEY_space, true);
    host->pumpFor(60ms);
    EXPECT_EQ(view->removed(), kResultOk);
    // Read directly after removed, with no pumping: the release has to be sent as part of closing.
    // Each of these checks expects just the pair of its own round.
    EXPECT_EQ(probe->sentKeys(), pair);
    probe->key(XKB_KEY_space, false);
    EXPECT_TRUE(plugin->handler().edits().empty()) << "Space changed nothing";
}

// Hiding needs to see the telemetry poll: this editor is built in the test with a fake one.
class X11EditorInterest : public EditorCoreTest
{
protected:
    // Called once before the first test of the suite, so its tests share one X server. Each of
    // them therefore has to close its own windows and withdraw what it registered.
    static void SetUpTestSuite() { server = std::make_unique<XvfbServer>(); }
    static void TearDownTestSuite() { server.reset(); }
    static inline std::unique_ptr<XvfbServer> server;

    // An editor of the test's controller, attached to `host` and given a moment to settle.
    vst3::Editor* attachedEditor(EditorHost& host)
    {
        // The raw pointer carries the reference that new created. It belongs to the test, which
        // has to end with release after the frame and the host's view have been cleared.
        auto* editor = new vst3::Editor(controller, controller->slots, &FakeTelemetry::poll, nullptr);
        host.setView(editor);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so does not
        // compile in a function that returns one.
        EXPECT_EQ(editor->setFrame(&host), kResultTrue);
        EXPECT_EQ(
            editor->attached(reinterpret_cast<void*>(std::uintptr_t{host.window()}), kPlatformTypeX11EmbedWindowID),
            kResultTrue);
        host.pumpFor(100ms);
        return editor;
    }
};

// While nobody can see the window, the editor should tell the telemetry source once that it has no
// interest and then leave it alone. The fake records the interest passed with each poll, so the
// last entry is the current state.
TEST_F(X11EditorInterest, HidingWithdrawsInterestOnceAndShowingRestoresIt)
{
    Probe probe;
    IPtr<EditorHost> host = EditorHost::open(1120, 680, "interest host");
    auto* editor = new vst3::Editor(controller, controller->slots, &FakeTelemetry::poll, nullptr);
    host->setView(editor);
    ASSERT_EQ(editor->setFrame(host), kResultTrue);
    ASSERT_EQ(editor->attached(parentOf(host), kPlatformTypeX11EmbedWindowID), kResultTrue);
    host->pumpFor(150ms);
    ASSERT_FALSE(FakeTelemetry::calls.empty());
    EXPECT_TRUE(FakeTelemetry::calls.back());

    FakeTelemetry::calls.clear();
    // The host's window is unmapped, not the editor's. The child keeps its own mapped state but
    // stops being viewable, so the editor has to notice a change in a window above it.
    probe.setMapped(host->window(), false);
    ASSERT_TRUE(pumpUntil(*host, [] { return !FakeTelemetry::calls.empty() && !FakeTelemetry::calls.back(); }));
    // Extra time for further ticks: a second withdrawal, or a poll that shows interest again,
    // would turn up in the list checked below.
    host->pumpFor(150ms);
    EXPECT_EQ(std::count(FakeTelemetry::calls.begin(), FakeTelemetry::calls.end(), false), 1) << "one withdrawal";
    EXPECT_FALSE(FakeTelemetry::calls.back());
    EXPECT_FALSE(editor->core().telemetry().interested);

    FakeTelemetry::calls.clear();
    probe.setMapped(host->window(), true);
    ASSERT_TRUE(pumpUntil(*host, [] { return !FakeTelemetry::calls.empty(); }));
    EXPECT_TRUE(FakeTelemetry::calls.back()) << "interest restored";

    ASSERT_NE(editor->window(), nullptr);
    EXPECT_EQ(editor->window()->errorCount(), 0u) << "no X errors";
    EXPECT_EQ(editor->removed(), kResultOk);
    // Cleared after removed, which may itself withdraw the interest. Anything recorded from here
    // on would come from clearing the frame or from the destructor.
    FakeTelemetry::calls.clear();
    editor->setFrame(nullptr);
    host->setView(nullptr);
    editor->release();
    EXPECT_TRUE(FakeTelemetry::calls.empty()) << "interest was already withdrawn at removal";
}

// Under a window manager the host's window is framed, withdrawn (and so moved back to the root),
// framed anew, and iconified with its frame: the editor follows each change from events alone.
TEST_F(X11EditorInterest, HidingUnderAWindowManagerIsFollowedThroughEveryFrame)
{
    // Declared first and so destroyed last: the window manager is still running when the host's
    // window goes away.
    OpenboxManager manager;
    Probe probe;
    IPtr<EditorHost> host = EditorHost::open(1120, 680, "managed host");
    // A window manager puts WM_STATE on the windows it manages. Waiting for that and for a
    // viewable window makes sure the framing is over before the editor is attached.
    const auto managed = [&] { return !probe.property32(host->window(), "WM_STATE").empty(); };
    ASSERT_TRUE(
        pumpUntil(*host, [&] { return managed() && probe.mapState(host->window()) == XCB_MAP_STATE_VIEWABLE; }));
    vst3::Editor* editor = attachedEditor(*host);
    const auto interested = [&] { return editor->core().telemetry().interested; };
    ASSERT_TRUE(pumpUntil(*host, interested));

    struct Hiding {
        const char* how;
        // A plain function pointer is enough, as the lambdas below capture nothing and get the
        // probe and the window as arguments.
        void (*hide)(Probe&, xcb_window_t);
    };
    const Hiding hidings[] = {
        {"withdrawn and mapped again", [](Probe& p, xcb_window_t w) { p.setMapped(w, false); }},
        {"iconified and mapped again", [](Probe& p, xcb_window_t w) { p.iconify(w); }},
    };
    for (const Hiding& hiding : hidings) {
        SCOPED_TRACE(hiding.how);
        hiding.hide(probe, host->window());
        // The loss of interest has to be seen before the window is mapped again. Otherwise hiding
        // and showing could pass unnoticed together, and the last wait would succeed on the old
        // state.
        ASSERT_TRUE(pumpUntil(*host, [&] { return !interested(); })) << "hidden";
        // One call undoes both ways of hiding, since mapping its window is also how a client
        // leaves the iconic state.
        probe.setMapped(host->window(), true);
        ASSERT_TRUE(pumpUntil(*host, [&] { return probe.mapState(host->window()) == XCB_MAP_STATE_VIEWABLE; }));
        ASSERT_TRUE(pumpUntil(*host, interested)) << "shown again";
    }
    EXPECT_EQ(editor->window()->errorCount(), 0u) << "no X errors";

    EXPECT_EQ(editor->removed(), kResultOk);
    editor->setFrame(nullptr);
    host->setView(nullptr);
    editor->release();
}

// The first frame goes out inside attached, before any tick; a drag whose pointer moves every
// 4 ms paints at most once per 16 ms, and the frame that ends it still goes out.
TEST_F(X11EditorInterest, FirstFrameComesWithAttachAndFastPointersDoNotSetThePaintRate)
{
    Probe probe;
    IPtr<EditorHost> host = EditorHost::open(1120, 680, "cadence host");
    auto* editor = new vst3::Editor(controller, controller->slots, &FakeTelemetry::poll, nullptr);
    host->setView(editor);
    ASSERT_EQ(editor->setFrame(host), kResultTrue);
    ASSERT_EQ(editor->attached(parentOf(host), kPlatformTypeX11EmbedWindowID), kResultTrue);
    // Has to be read before the loop is pumped for the first time; after a tick, nobody could tell
    // whether attached or the timer had painted.
    EXPECT_GE(editor->core().framesPainted(), 1u) << "painted before the first tick";
    EXPECT_EQ(host->timerCalls(), 0u);
    ASSERT_NE(editor->window()->frameUpload(), nullptr);
    EXPECT_EQ(editor->window()->frameUpload()->transport(), platform::X11FrameUpload::Transport::sharedMemory)
        << "a local server takes frames through shared memory";
    host->pumpFor(100ms);

    probe.press(260, 600);
    host->pumpFor(20ms);
    // Taken after the press has been handled, so that a frame drawn for the press is not counted
    // against the drag.
    const std::uint64_t before = editor->core().framesPainted();
    const auto start = std::chrono::steady_clock::now();
    for (int step = 1; step <= 100; ++step) {
        probe.move(260, 600 - step);
        host->pumpFor(4ms);
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    const std::uint64_t painted = editor->core().framesPainted() - before;
    EXPECT_GE(painted, 1u);
    // The limit follows the time measured, since a busy machine stretches the 4 ms steps. The 100
    // moves take about 400 ms, which allows 400 / 16 + 2 = 27 frames, far fewer than one per move.
    // The 2 leaves room for a frame at either end.
    EXPECT_LE(painted, static_cast<std::uint64_t>(elapsed / 16 + 2)) << "in " << elapsed << " ms";
    probe.release();
    // The last move's frame arrives without further input.
    ASSERT_TRUE(pumpUntil(*host, [&] { return !editor->frameDue(); }));

    editor->removed();
    EXPECT_EQ(host->timerCount(), 0u) << "no timer left, the paint timer included";
    editor->setFrame(nullptr);
    host->setView(nullptr);
    editor->release();
}

// Also in a host whose run loop never reports the X connection readable: the editor's timer then
// reads it.
TEST_F(X11EditorInterest, PointerHoversControlsAndLeaves)
{
    // Both kinds of host go through the same steps, each with a window and an editor of its own,
    // so nothing carries over from the first round to the second.
    for (const bool hostReportsReadable : {true, false}) {
        SCOPED_TRACE(hostReportsReadable ? "host reports the connection" : "host never reports it");
        Probe probe;
        IPtr<EditorHost> host = EditorHost::open(1120, 680, "hover host");
        host->reportReadable(hostReportsReadable);
        auto* editor = new vst3::Editor(controller, controller->slots, &FakeTelemetry::poll, nullptr);
        host->setView(editor);
        ASSERT_EQ(editor->setFrame(host), kResultTrue);
        ASSERT_EQ(editor->attached(parentOf(host), kPlatformTypeX11EmbedWindowID), kResultTrue);
        host->pumpFor(100ms);

        const struct {
            int x, y;
            // The number of the control under the pointer, or -1 for none. Dials are numbered 20
            // plus their parameter.
            int hovered;
        } path[] = {
            {800, 30, 4},            // browser cell
            {600, 30, -1},           // the name cell is never hovered
            {260, 600, 20 + kRatio}, // Ratio's dial
            {1200, 600, -1},         // outside our window: left
        };
        for (const auto& step : path) {
            probe.move(step.x, step.y);
            EXPECT_TRUE(pumpUntil(*host, [&] { return editor->core().hoverState().hovered == step.hovered; }))
                << step.x << ", " << step.y;
        }
        probe.move(260, 600);
        // The pointer now rests on the dial and the probe sends nothing more, so the tip has to
        // appear through the passing of time alone.
        EXPECT_TRUE(pumpUntil(*host, [&] { return editor->core().hoverState().tipShown; }));
        EXPECT_EQ(editor->core().statusText(), vst3::editor::tips[kRatio]);

        editor->removed();
        editor->setFrame(nullptr);
        host->setView(nullptr);
        editor->release();
    }
}

TEST_F(X11EditorInterest, HostMenuRowRunsTheHostsOwnMenuOrSaysItHasNone)
{
    Probe probe;
    // Lives on the stack while the controller belongs to the fixture, so the controller has to let
    // go of it before the test ends. The count of 1 at the end shows that each reference taken was
    // given back.
    FakeHostHandler handler;
    controller->setComponentHandler(&handler);
    IPtr<EditorHost> host = EditorHost::open(1120, 680, "menu host");
    vst3::Editor* editor = attachedEditor(*host);
    using Log = std::vector<std::string>;

    // Right click on Makeup near the corner: five rows, clamped to (880, 523); row 4 is the host's.
    const auto openAndPickRow4 = [&] {
        probe.rightClick(1000, 600);
        EXPECT_TRUE(pumpUntil(*host, [&] { return editor->core().inputView().menuFor == kMakeup; }));
        // Row 4, counted from 0, starts 4 × 31 = 124 below the menu's top at 523; 15 more gives y
        // = 662, the middle of the row. x = 980 is 100 to the right of the menu's left edge.
        probe.press(980, 523 + 4 * 31 + 15);
        probe.release();
        EXPECT_TRUE(pumpUntil(*host, [&] { return editor->core().inputView().menuFor < 0; }));
    };
    openAndPickRow4();
    // The click at (1000, 600) leaves too little room, so the menu is moved until it touches the
    // window's edges: 1120 - 240 = 880 and 680 - (5 × 31 + 2) = 523. The position remains readable
    // after the menu has closed.
    EXPECT_EQ(editor->core().inputView().menuX, 880.0f);
    EXPECT_EQ(editor->core().inputView().menuY, 523.0f);
    // The order matters: the host's menu is released only after it was shown, and it opens at the
    // corner of the editor's own menu, not at the pointer.
    EXPECT_EQ(handler.log, (Log{"createContextMenu(6)", "popup(880, 523)", "menu released"}));
    EXPECT_TRUE(editor->core().status().empty());

    handler.log.clear();
    // A menu without items is created and released but never popped up; the status line tells the
    // user instead.
    handler.menuItems = 0;
    openAndPickRow4();
    EXPECT_EQ(handler.log, (Log{"createContextMenu(6)", "menu released"}));
    EXPECT_EQ(editor->core().status(), vst3::texts::hostMenuEmpty);

    handler.log.clear();
    // Here the request yields no menu, so there is none to release, but the user gets the same
    // message.
    handler.menuItems = -1;
    openAndPickRow4();
    EXPECT_EQ(handler.log, (Log{"createContextMenu(6)"}));
    EXPECT_EQ(editor->core().status(), vst3::texts::hostMenuEmpty);

    handler.offersMenu = false;
    probe.rightClick(1000, 600);
    EXPECT_TRUE(pumpUntil(*host, [&] { return editor->core().inputView().menuFor == kMakeup; }));
    EXPECT_FALSE(editor->core().inputView().hostMenu);
    // Without the host's row four remain, so the menu is 31 pixels shorter and sits lower: 680 -
    // (4 × 31 + 2) = 554.
    EXPECT_EQ(editor->core().inputView().menuY, 554.0f);

    editor->removed();
    editor->setFrame(nullptr);
    host->setView(nullptr);
    editor->release();
    controller->setComponentHandler(nullptr);
    EXPECT_EQ(handler.references, 1u);
}

// The setting is announced before the editor opens and changed twice while it is open, so both the
// first reading and later changes in either direction are covered.
TEST_F(X11EditorInterest, DesktopAnimationSettingIsFollowed)
{
    Probe probe;
    probe.announceAnimations(false);
    IPtr<EditorHost> host = EditorHost::open(1120, 680, "settings host");
    auto* editor = new vst3::Editor(controller, controller->slots, &FakeTelemetry::poll, nullptr);
    host->setView(editor);
    ASSERT_EQ(editor->setFrame(host), kResultTrue);
    ASSERT_EQ(editor->attached(parentOf(host), kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_TRUE(pumpUntil(*host, [&] { return !editor->core().animations().animationsOn; })) << "the manager says off";

    probe.announceAnimations(true);
    EXPECT_TRUE(pumpUntil(*host, [&] { return editor->core().animations().animationsOn; }))
        << "a changed setting is seen without reopening";

    probe.announceAnimations(false);
    EXPECT_TRUE(pumpUntil(*host, [&] { return !editor->core().animations().animationsOn; }));

    editor->removed();
    editor->setFrame(nullptr);
    host->setView(nullptr);
    editor->release();
}

} // namespace
} // namespace olventra::testing
