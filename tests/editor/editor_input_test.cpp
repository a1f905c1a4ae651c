// The editor's input router without a window: synthetic pointer, wheel, key and focus events,
// and the exact calls that reach the host for each of them.
#include "editor_fixture.h"

#include "editor/input/context_menu_model.h"
#include "editor/input/editor_input.h"
#include "editor/input/numeric_entry.h"
#include "editor/input/window_event_router.h"
#include "editor/layout/dial_math.h"
#include "editor/parameter_access_fake.h"
#include "editor/user_texts.h"
#include "params/parameter_table.h"
#include "params/value_snap.h"
#include "support/fake_file_chooser.h"
#include "support/temporary_data_home.h"

#include <cairo.h>

#include <clocale>
#include <cstring>
#include <functional>
#include <locale>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace olventra::testing {
namespace {

using vst3::EditorInput;
using vst3::Key;
using vst3::KeyInput;
using vst3::PointerPosition;
using vst3::testing::beginCall;
using vst3::testing::concat;
using vst3::testing::dirtyCall;
using vst3::testing::endCall;
using vst3::testing::gestureCalls;
using vst3::testing::HostCall;
using vst3::testing::ParameterAccessFake;

// What the router asked of the window and the host besides parameters.
class FakeServices : public vst3::InputServices, public vst3::PresetServices
{
public:
    // Any value but 0 stands for a host window; a test sets 0 to play a host without one.
    std::uint32_t topLevel = 0x4400001;
    bool offersMenu = false;
    // What the host's menu answers when it is asked to open. With false, the editor has to report
    // that the menu was empty.
    bool menuRuns = true;
    // Keys passed on to the host: window, native id, press (else release).
    std::vector<std::tuple<std::uint32_t, std::uint32_t, bool>> sent;
    std::map<std::uint32_t, std::uint32_t> pressedTo; // as the view remembers it
    std::vector<std::tuple<int, int, int>> hostMenus;
    int focusTaken = 0;

    // A press goes to the current host window, a release to the window that got the press, even if
    // topLevel changed in between. A release without a press finds 0 in the map, is refused and
    // leaves no trace in sent.
    bool passKeyToHost(const vst3::NativeKey& key, bool press) override
    {
        const std::uint32_t window = press ? topLevel : pressedTo[key.id];
        // Erasing here removes the entry of a finished key and also the 0 that a stray release has
        // just inserted. A press stores its window again further down.
        pressedTo.erase(key.id);
        if (window == 0)
            return false;
        if (press)
            pressedTo[key.id] = window;
        sent.emplace_back(window, key.id, press);
        return true;
    }
    bool hostOffersMenu() override { return offersMenu; }
    // Records the parameter and the place where the host's menu was asked to open, in window
    // pixels.
    bool popupHostMenu(int param, int x, int y) override
    {
        hostMenus.emplace_back(param, x, y);
        return menuRuns;
    }
    void takeFocus() override { ++focusTaken; }
    void requestClipboardText(ClipboardText) override {}
    platform::FileChooser& fileChooser() override { return chooser; }

    olventra::testing::FakeFileChooser chooser;
};

// X key codes of a PC keyboard, as keys from X carry them.
constexpr std::uint32_t escapeCode = 9;
constexpr std::uint32_t tabCode = 23;
constexpr std::uint32_t letterSCode = 39;
constexpr std::uint32_t letterXCode = 53;
constexpr std::uint32_t letterZCode = 52;
constexpr std::uint32_t controlCode = 37;
constexpr std::uint32_t shiftCode = 50;
constexpr std::uint32_t spaceCode = 65;
constexpr std::uint32_t f5Code = 71;
constexpr std::uint32_t upCode = 111;
constexpr std::uint32_t rightCode = 114;
constexpr std::uint32_t deleteCode = 119;

// Gives codes for the keys whose way to the host is tested by name.
std::uint32_t codeOf(Key k)
{
    switch (k) {
    case Key::space:
        return spaceCode;
    case Key::escape:
        return escapeCode;
    case Key::tab:
        return tabCode;
    case Key::up:
        return upCode;
    case Key::right:
        return rightCode;
    case Key::letterZ:
        return letterZCode;
    // Enter, Down, Backspace and the other keys not listed share code 0, so a test that follows
    // them into the host's list must first give them a code here.
    default:
        return 0;
    }
}

KeyInput key(Key k, bool shift = false, bool control = false)
{
    KeyInput input;
    input.key = k;
    input.shift = shift;
    input.control = control;
    input.native = {codeOf(k), 0};
    return input;
}

// A key the editor has no name for (a modifier, a letter, an F-key, Delete), by its key code.
KeyInput otherKey(std::uint32_t code, bool control = false)
{
    // Key::none with a real native code: the router can tell such a key only by its code or by the
    // character that comes with it.
    KeyInput input = key(Key::none, false, control);
    input.native = {code, 0};
    return input;
}

// Pixel points at the design size (1120 × 680), where pixels and design units agree.
constexpr PointerPosition thresholdDial{86, 590, 86, 590};
constexpr PointerPosition ratioDial{260, 590, 260, 590};
constexpr PointerPosition attackDial{434, 590, 434, 590};
constexpr PointerPosition makeupDial{1000, 600, 1000, 600};
// This dial and the next two lie in the advanced row, so tests call setAdvancedOpen(true) before
// they use them.
constexpr PointerPosition externalKeyDial{521, 470, 521, 470}; // advanced row
constexpr PointerPosition keyLowCutDial{729, 470, 729, 470};
constexpr PointerPosition styleDial{938, 470, 938, 470};
constexpr PointerPosition graphPoint{10, 70, 10, 70};

// Fractions are cut off: 590 * 0.75 is 442.5 and becomes 442, which still lies well within a dial.
PointerPosition scaled(PointerPosition at, double scale)
{
    const auto s = [scale](std::int32_t v) { return static_cast<std::int32_t>(v * scale); };
    return {s(at.x), s(at.y), s(at.rootX), s(at.rootY)};
}

// The straight-line inverse of the plain value. Threshold runs from -80 to 0, so -12 becomes 68 /
// 80 = 0.85. Nothing is clamped, so a value out of range gives a result outside 0 to 1.
double plainToNormalized(int p, double plain)
{
    return (plain - vst3::params[static_cast<std::size_t>(p)].minimum) /
           (vst3::params[static_cast<std::size_t>(p)].maximum - vst3::params[static_cast<std::size_t>(p)].minimum);
}

// Puts the router on top of the core fixture. Values are read from and written to the parameter
// fake, whose list of calls is what most tests check, while the core shows the router's menus,
// focus and drags.
class EditorInputTest : public EditorCoreTest
{
protected:
    void SetUp() override
    {
        EditorCoreTest::SetUp();
        // The one services object plays both roles, for the input and for the presets.
        input = std::make_unique<EditorInput>(*core, parameters, services, services);
        // Tests start with the keyboard focus in the editor; those about losing it take it away
        // themselves.
        input->focusIn();
    }
    void TearDown() override
    {
        // The router refers to the core, so it has to go before the base class destroys the core.
        input.reset();
        EditorCoreTest::TearDown();
    }

    // The centre of row `row` of the open menu, in window pixels at the design size.
    PointerPosition menuRow(int row) const
    {
        // Rows are 31 units high and start at the box's top: with menuY at 554, row 2 is aimed at
        // 554 + 62 + 15 = 631. The menu must be open, since its place is read from the view; at
        // other window sizes the result goes through scaled().
        const auto x = static_cast<std::int32_t>(core->inputView().menuX + 100);
        const auto y = static_cast<std::int32_t>(core->inputView().menuY + 31.0f * static_cast<float>(row) + 15);
        return {x, y, x, y};
    }
    void click(PointerPosition at, bool doubleClick = false)
    {
        // The press and the release share one point, so a click on a dial is a drag without
        // movement.
        input->press(at, doubleClick);
        input->release(at);
    }
    void type(const std::string& text)
    {
        // Sends key-downs alone, one per byte, so the text has to be ASCII. The detour through
        // unsigned char keeps a negative char from turning into a huge code point.
        for (char c : text)
            input->keyDown(key(Key::none), static_cast<char32_t>(static_cast<unsigned char>(c)), false);
    }

    ParameterAccessFake parameters;
    FakeServices services;
    std::unique_ptr<EditorInput> input;
};

// Dials ---------------------------------------------------------------------------------------

TEST_F(EditorInputTest, DragOf145PixelsCoversTheWholeRangeAtEverySizeAsOneGesture)
{
    // The distance of the drag is in window pixels at both sizes: the start point is scaled with
    // the window, the 145 pixels are not.
    for (const double scale : {1.0, 0.75}) {
        SCOPED_TRACE(scale);
        core->setSize(static_cast<std::int32_t>(1120 * scale), static_cast<std::int32_t>(680 * scale));
        // Set behind the router's back, so the reset leaves no record in the history.
        parameters.values = defaultSettings; // Ratio at 1:1, the bottom of its travel
        parameters.calls.clear();
        const PointerPosition start = scaled(ratioDial, scale);
        input->press(start, false);
        EXPECT_EQ(core->inputView().dragParam, kRatio);
        // Five moves of 29 pixels add up to 145. They must share one gesture and not open one
        // each.
        for (int step = 1; step <= 5; ++step)
            input->move({start.x, start.y - 29 * step, 0, 0});
        input->release({start.x, start.y - 145, 0, 0});

        EXPECT_TRUE(parameters.gesturesBalanced());
        // At least a begin, two changes and an end; the number of changes in between is left open.
        ASSERT_GE(parameters.calls.size(), 4u);
        EXPECT_EQ(parameters.calls.front(), beginCall(kRatio));
        EXPECT_EQ(parameters.calls.back(), endCall(kRatio));
        EXPECT_DOUBLE_EQ(parameters.values[kRatio], 1.0) << "145 pixels reach the top";
        EXPECT_EQ(core->inputView().dragParam, -1);
    }
    // The history lives through both sizes, so the two drags add up here.
    EXPECT_EQ(input->history().undoStack().size(), 2u) << "one record per drag";
}

TEST_F(EditorInputTest, WheelNotchIsOneWholeEditAndZeroDoesNothing)
{
    parameters.values[kAttack] = 0.01;
    // The step is taken along the dial's travel and not in the stored value: dial() goes there,
    // the step is added, and undial() comes back.
    const double expected = vst3::undial(kAttack, vst3::dial(kAttack, 0.01) + vst3::dialStep);
    EXPECT_TRUE(input->wheel(attackDial, 120.0));
    EXPECT_EQ(parameters.calls, gestureCalls(kAttack, expected));
    EXPECT_EQ(input->history().undoStack().size(), 1u);

    parameters.calls.clear();
    EXPECT_TRUE(input->wheel(attackDial, 0.0));
    EXPECT_TRUE(parameters.calls.empty()) << "no empty gesture for a zero delta";
    // The return value says whether the editor used the wheel; false lets the host scroll.
    EXPECT_FALSE(input->wheel(graphPoint, 120.0)) << "the graph leaves the wheel to the host";

    // A fine-grained wheel turns a switch by the delta's sign, never the wrong way.
    input->setAdvancedOpen(true);
    // The switch starts at the top, so a turn downwards has somewhere to go.
    parameters.values[kExternalKey] = 1.0;
    parameters.calls.clear();
    // A quarter of a notch. A switch has no positions in between, so even this small delta must
    // flip it, and its sign decides the direction.
    input->wheel(externalKeyDial, -30.0);
    EXPECT_EQ(parameters.calls, gestureCalls(kExternalKey, 0.0));
}

TEST_F(EditorInputTest, ArrowKeysOnTheFocusedDialStepIt)
{
    input->focusControl(vst3::editor::dialId(kThreshold));
    parameters.values[kThreshold] = 0.5;
    EXPECT_TRUE(input->keyDown(key(Key::right), 0, false));
    // Shift selects the fine step, and the last argument marks an auto-repeat: a held arrow key
    // keeps stepping, unlike Enter and Escape.
    EXPECT_TRUE(input->keyDown(key(Key::down, true), 0, true));
    // Parameter 0 is Threshold. Its travel is expected to match its value at the middle, so 0.5 is
    // used without dial() here.
    const double up = vst3::undial(0, 0.5 + vst3::dialStep);
    const double fine = vst3::undial(0, vst3::dial(0, up) - vst3::fineDialStep);
    EXPECT_EQ(parameters.calls, concat({gestureCalls(0, up), gestureCalls(0, fine)}));

    // Key Low Cut moves one of its 40 steps.
    input->setAdvancedOpen(true);
    input->focusControl(vst3::editor::dialId(kKeyLowCut));
    parameters.calls.clear();
    input->keyDown(key(Key::up), 0, false);
    // The value starts at 0, so one step up is 1 / 40 of the range, which is 10 Hz. The small dial
    // step would be lost in the rounding to those steps.
    EXPECT_EQ(parameters.calls, gestureCalls(kKeyLowCut, 1.0 / 40.0));

    input->focusControl(vst3::editor::noControl);
    parameters.calls.clear();
    EXPECT_FALSE(input->keyDown(key(Key::up), 0, false)) << "nothing focused: the host gets it";
    EXPECT_TRUE(parameters.calls.empty());
}

TEST_F(EditorInputTest, DoubleClickResetsAfterTheFirstClicksEmptyDrag)
{
    parameters.values[kThreshold] = 0.5;
    click(thresholdDial);
    click(thresholdDial, true);
    // The first click opens and closes a gesture without a change in it; the second press resets
    // in a gesture of its own instead of starting another drag.
    EXPECT_EQ(parameters.calls, concat({{beginCall(0), endCall(0)}, gestureCalls(0, defaultSettings[kThreshold])}));
    EXPECT_EQ(input->history().undoStack().size(), 1u) << "the empty drag left no record";
    // Both presses ask for the keyboard focus, the double-click's included.
    EXPECT_EQ(services.focusTaken, 2);
}

// The window's events in the editor's terms: only the primary button presses and pairs into
// double-clicks; the secondary opens the menu and breaks a pair; other buttons are ignored.
TEST_F(EditorInputTest, WindowEventsPairPrimaryPressesIntoDoubleClicks)
{
    using vst3::PointerButton;
    // A press as the window reports it, with the time from which the router works out
    // double-clicks.
    struct Press {
        PointerButton button;
        std::uint32_t timeMs;
    };
    struct Case {
        const char* what;
        std::vector<Press> presses;
        bool reopened; // the window was opened anew before the last press
        bool resets;
    };
    // The limit is inclusive: 500 ms still pairs and 501 ms does not. Across the wrap, 0x50 -
    // 0xffffff00 in 32-bit unsigned arithmetic is 0x150, or 336 ms, so the pair holds although the
    // second time is the smaller number.
    const Case cases[] = {
        {"two primary presses within 500 ms",
         {{PointerButton::primary, 1000}, {PointerButton::primary, 1500}},
         false,
         true},
        {"too slow", {{PointerButton::primary, 1000}, {PointerButton::primary, 1501}}, false, false},
        {"across the input clock's wrap",
         {{PointerButton::primary, 0xffffff00u}, {PointerButton::primary, 0x50u}},
         false,
         true},
        {"a secondary press between",
         {{PointerButton::primary, 1000}, {PointerButton::secondary, 1100}, {PointerButton::primary, 1200}},
         false,
         false},
        {"a middle press between",
         {{PointerButton::primary, 1000}, {PointerButton::other, 1100}, {PointerButton::primary, 1200}},
         false,
         true},
        {"a new window", {{PointerButton::primary, 1000}, {PointerButton::primary, 1200}}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new router for each case, so that the last press of one case cannot pair with the
        // first of the next.
        vst3::WindowEventRouter events(*input);
        parameters.values[kThreshold] = 0.5;
        for (std::size_t i = 0; i < c.presses.size(); ++i) {
            // Opening the window just before the last press has to forget the earlier one,
            // although the two are only 200 ms apart.
            if (c.reopened && i + 1 == c.presses.size())
                events.windowOpened();
            events.pointerPressed({c.presses[i].button, thresholdDial, c.presses[i].timeMs});
            // The release carries time 0: if release times took part in the pairing, the cases
            // would come out differently.
            events.pointerReleased({c.presses[i].button, thresholdDial, 0});
            if (c.presses[i].button == PointerButton::secondary) {
                EXPECT_EQ(core->inputView().menuFor, kThreshold);
                // Closes the menu again, since the next primary press would otherwise meet the
                // menu and not the dial.
                events.keyPressed({key(Key::escape), 27, false});
                events.keyReleased({key(Key::escape), 0, false});
            }
        }
        // A single click does not move the dial, so 0.5 remains unless the presses were paired.
        EXPECT_EQ(parameters.values[kThreshold], c.resets ? defaultSettings[kThreshold] : 0.5);
        EXPECT_TRUE(parameters.gesturesBalanced());
    }
}

TEST_F(EditorInputTest, WindowFocusChangesSayWhereTheFocusWent)
{
    vst3::WindowEventRouter events(*input);
    // The menu is there to show the difference: a focus move inside the host leaves it open, a
    // real loss closes it.
    events.pointerPressed({vst3::PointerButton::secondary, thresholdDial, 0});
    events.focusChanged(vst3::FocusChange::movedWithinHost);
    EXPECT_FALSE(input->windowFocused());
    EXPECT_EQ(core->inputView().menuFor, kThreshold) << "a window manager's focus move keeps the menu";
    events.focusChanged(vst3::FocusChange::gained);
    EXPECT_TRUE(input->windowFocused());
    events.focusChanged(vst3::FocusChange::lost);
    EXPECT_FALSE(input->windowFocused());
    EXPECT_EQ(core->inputView().menuFor, -1);
}

TEST_F(EditorInputTest, SwitchesToggleOnAClickAndDoubleClickEndsAtTheDefault)
{
    input->setAdvancedOpen(true);
    parameters.values[kStyle] = 1.0; // LEVEL
    click(styleDial);
    click(styleDial, true);
    // The first click switches from 1 to 0. The second press, as a double-click, sets the default,
    // which is 0 as well; had it toggled again, the switch would have ended at 1.
    EXPECT_EQ(parameters.calls, concat({gestureCalls(kStyle, 0.0), gestureCalls(kStyle, 0.0)}));
    EXPECT_EQ(parameters.values[kStyle], 0.0) << "CLEAN";

    // The power cell toggles Bypass.
    parameters.calls.clear();
    // The x comes from the cell's own rectangle, so it follows the layout; the y of 30 lies inside
    // the header.
    const auto power = brim::chrome::cells[7].rect();
    const auto px = static_cast<std::int32_t>(power.x + power.width / 2);
    click({px, 30, px, 30});
    EXPECT_EQ(parameters.calls, gestureCalls(kBypass, 1.0));
}

TEST_F(EditorInputTest, ClosingOrLosingTheGrabMidDragEndsTheGestureAndRecordsIt)
{
    using Ends = void (*)(EditorInput&);
    // The lambdas have different types, so each is turned into the function pointer type that the
    // list needs.
    for (const Ends end : {Ends{[](EditorInput& i) { i.close(); }}, Ends{[](EditorInput& i) { i.grabLost(); }},
                           Ends{[](EditorInput& i) { i.focusOut(); }}}) {
        parameters.values = defaultSettings;
        parameters.calls.clear();
        // The history grows from one round to the next, so each round counts from its own start.
        const std::size_t records = input->history().undoStack().size();
        input->press(ratioDial, false);
        input->move({ratioDial.x, ratioDial.y - 50, 0, 0});
        end(*input);
        EXPECT_TRUE(parameters.gesturesBalanced());
        EXPECT_EQ(parameters.calls.back(), endCall(kRatio));
        EXPECT_EQ(input->history().undoStack().size(), records + 1);
        EXPECT_EQ(core->inputView().dragParam, -1);
        // The button is still down as far as the pointer is concerned, so moves can go on arriving
        // after the drag has ended.
        input->move({ratioDial.x, ratioDial.y - 90, 0, 0});
        EXPECT_EQ(parameters.calls.back(), endCall(kRatio)) << "moves after the end send nothing";
        // The round that ended with focusOut() left the editor without the focus; the next one
        // starts with it again.
        input->focusIn();
    }
}

// History through the keys ---------------------------------------------------------------------

TEST_F(EditorInputTest, CtrlZUndoesCtrlYAndCtrlShiftZRedoAndANewEditClearsRedo)
{
    input->wheel(attackDial, 120.0);
    const double edited = parameters.values[kAttack];
    parameters.calls.clear();
    // 0x1a and 0x19 are the control characters that come with Ctrl+Z and Ctrl+Y, as a real
    // keyboard sends them.
    EXPECT_TRUE(input->keyDown(key(Key::letterZ, false, true), 0x1a, false));
    EXPECT_EQ(parameters.calls, gestureCalls(kAttack, defaultSettings[kAttack]));
    EXPECT_EQ(core->status(), vst3::texts::undid);
    EXPECT_TRUE(input->keyDown(key(Key::letterY, false, true), 0x19, false));
    EXPECT_EQ(parameters.values[kAttack], edited);
    EXPECT_TRUE(input->keyDown(key(Key::letterZ, true, true), 0x1a, false)) << "nothing to redo is still ours";
    // Undoes again, so the second shortcut for redo has something to bring back.
    input->keyDown(key(Key::letterZ, false, true), 0x1a, false);
    EXPECT_TRUE(input->keyDown(key(Key::letterZ, true, true), 0x1a, false));
    EXPECT_EQ(parameters.values[kAttack], edited);
    EXPECT_EQ(core->status(), vst3::texts::redid);

    input->keyDown(key(Key::letterZ, false, true), 0x1a, false);
    // The edit is on another dial than the undone one: the redo stack has to empty whichever
    // parameter was touched.
    input->wheel(thresholdDial, -120.0);
    EXPECT_TRUE(input->history().redoStack().empty()) << "a new edit ends the redo chain";
}

TEST_F(EditorInputTest, UndoKeepsWhatTheHostChangedMeanwhile)
{
    input->press(thresholdDial, false);
    input->move({thresholdDial.x, thresholdDial.y + 40, 0, 0});
    input->release({thresholdDial.x, thresholdDial.y + 40, 0, 0});
    // The value is now neither what the drag left nor what it started from, so undoing the drag
    // would throw away the host's change.
    parameters.hostSets(kThreshold, 0.3); // automation
    parameters.calls.clear();
    input->keyDown(key(Key::letterZ, false, true), 0x1a, false);
    EXPECT_TRUE(parameters.calls.empty());
    EXPECT_EQ(parameters.values[kThreshold], 0.3);
    EXPECT_EQ(core->status(), vst3::texts::keptOutsideChanges);
    // Nothing was taken back, so there is nothing to redo either.
    EXPECT_TRUE(input->history().redoStack().empty());
}

// Modal keys, focus and Space ------------------------------------------------------------------

TEST_F(EditorInputTest, EscapeAndEnterActOnceWhileHeldAndTheirKeyUpIsSwallowed)
{
    EXPECT_FALSE(input->keyDown(key(Key::escape), 27, false)) << "nothing open: the host's Escape";
    EXPECT_FALSE(input->keyUp(key(Key::escape)));

    input->contextClick(thresholdDial);
    ASSERT_EQ(core->inputView().menuFor, kThreshold);
    EXPECT_TRUE(input->keyDown(key(Key::escape), 27, false));
    EXPECT_EQ(core->inputView().menuFor, -1);
    // The menu is already gone, but the key is still down. If this repeat went to the host, it
    // would act there on an Escape that was meant for the menu.
    EXPECT_TRUE(input->keyDown(key(Key::escape), 27, true));
    EXPECT_TRUE(input->keyUp(key(Key::escape)));
    // The key-up was owed once; a second one without a press is no longer the editor's.
    EXPECT_FALSE(input->keyUp(key(Key::escape)));

    // Enter on "Reset to default", held: one reset, the repeats and the key-up swallowed.
    parameters.values[kThreshold] = 0.4;
    input->contextClick(thresholdDial);
    // A menu opens with row 0 highlighted, so one Down reaches the reset.
    input->keyDown(key(Key::down), 0, false);
    EXPECT_EQ(core->inputView().menuRow, 1);
    parameters.calls.clear();
    EXPECT_TRUE(input->keyDown(key(Key::enter), 13, false));
    EXPECT_TRUE(input->keyDown(key(Key::enter), 13, true));
    EXPECT_TRUE(input->keyDown(key(Key::enter), 13, true));
    // Threshold's default is 1.0. A second gesture here would mean that a repeat of Enter had
    // acted too.
    EXPECT_EQ(parameters.calls, gestureCalls(kThreshold, 1.0));
    EXPECT_EQ(core->inputView().menuFor, -1);
    EXPECT_NE(core->inputView().heldKeys, 0u);
    EXPECT_TRUE(input->keyUp(key(Key::enter)));
    EXPECT_EQ(core->inputView().heldKeys, 0u);

    // Focus loss forgets a held key, so the next key-up goes to the host.
    input->contextClick(thresholdDial);
    input->keyDown(key(Key::escape), 27, false);
    input->focusOut();
    // The key-up of a press made before the focus left belongs to nobody here. If the key were
    // still marked as held, its release would be swallowed by mistake.
    EXPECT_FALSE(input->keyUp(key(Key::escape)));
}

TEST_F(EditorInputTest, TabCyclesTheFocusAndClosesTheMenu)
{
    EXPECT_TRUE(input->keyDown(key(Key::tab), 9, false));
    EXPECT_EQ(core->inputView().focus, 0);
    input->focusControl(vst3::editor::noControl);
    // Shift+Tab with nothing focused enters the order from its end, which is the Makeup dial.
    EXPECT_TRUE(input->keyDown(key(Key::tab, true), 9, false));
    EXPECT_EQ(core->inputView().focus, vst3::editor::dialId(kMakeup));
    input->focusControl(vst3::editor::graphControl);
    input->contextClick(graphPoint);
    ASSERT_EQ(core->inputView().menuFor, vst3::abMenuOwner);
    input->keyDown(key(Key::tab), 9, false);
    EXPECT_EQ(core->inputView().menuFor, -1);
    // One Tab does both: it closes the menu and moves on from the graph to the first dial.
    EXPECT_EQ(core->inputView().focus, vst3::editor::dialId(kThreshold));

    // Enter on the focused graph opens the A/B menu; on the power cell it toggles Bypass.
    input->focusControl(vst3::editor::graphControl);
    input->keyDown(key(Key::enter), 13, false);
    // The key-up matters: Enter counts as held until then.
    input->keyUp(key(Key::enter));
    EXPECT_EQ(core->inputView().menuFor, vst3::abMenuOwner);
    input->keyDown(key(Key::escape), 27, false);
    input->keyUp(key(Key::escape));
    input->focusControl(7);
    parameters.calls.clear();
    EXPECT_TRUE(input->keyDown(key(Key::enter), 13, false));
    EXPECT_EQ(parameters.calls, gestureCalls(kBypass, 1.0));
}

using Sent = std::vector<std::tuple<std::uint32_t, std::uint32_t, bool>>;

TEST_F(EditorInputTest, SpaceReachesTheHostAsOnePressAndOneRelease)
{
    const std::uint32_t host = services.topLevel;
    // keyDown returns false although the key was handled: the press goes to the host through the
    // services, and the editor claims nothing for itself.
    EXPECT_FALSE(input->keyDown(key(Key::space), U' ', false)) << "never the editor's";
    EXPECT_FALSE(input->keyDown(key(Key::space), U' ', true));
    EXPECT_FALSE(input->keyDown(key(Key::space), U' ', true));
    EXPECT_FALSE(input->keyUp(key(Key::space)));
    EXPECT_FALSE(input->keyUp(key(Key::space))) << "no release owed";
    // Three key-downs made one press. The repeats are dropped, so a host that toggles its
    // transport on Space does so once.
    EXPECT_EQ(services.sent, (Sent{{host, spaceCode, true}, {host, spaceCode, false}}));

    // Held while focus goes, or while the editor closes: a synthetic release.
    services.sent.clear();
    input->keyDown(key(Key::space), U' ', false);
    // The real key-up may never arrive once the focus is gone, so the router has to send the
    // release itself.
    input->focusOut();
    input->focusIn();
    input->keyDown(key(Key::space), U' ', false);
    input->close();
    // The real key-up after the synthetic one; the list below shows that it adds nothing.
    input->keyUp(key(Key::space));
    EXPECT_EQ(
        services.sent,
        (Sent{{host, spaceCode, true}, {host, spaceCode, false}, {host, spaceCode, true}, {host, spaceCode, false}}));

    // The editor never acts on Space, not even with a dial focused; Shift+Space, which it does
    // not use there, is the host's as well.
    services.sent.clear();
    input->focusControl(vst3::editor::dialId(kRatio));
    parameters.calls.clear();
    EXPECT_FALSE(input->keyDown(key(Key::space, true), U' ', false));
    input->keyUp(key(Key::space, true));
    EXPECT_EQ(services.sent, (Sent{{host, spaceCode, true}, {host, spaceCode, false}}));
    services.sent.clear();
    // With no window to send to, the press is refused, and the key still does not count as the
    // editor's.
    services.topLevel = 0;
    EXPECT_FALSE(input->keyDown(key(Key::space), U' ', false));
    EXPECT_TRUE(services.sent.empty()) << "no host window: nothing to send";
    EXPECT_TRUE(parameters.calls.empty());
}

TEST_F(EditorInputTest, EveryKeyPassedOnIsReleasedExactlyOnce)
{
    const std::uint32_t host = services.topLevel;
    // Space held while Shift, a letter or Ctrl goes down and up.
    for (const std::uint32_t other : {shiftCode, letterXCode, controlCode}) {
        SCOPED_TRACE(other);
        services.sent.clear();
        input->keyDown(key(Key::space), U' ', false);
        // The second key goes down and up while Space is held. Its release must not be taken for
        // that of Space, nor end it early.
        input->keyDown(otherKey(other), 0, false);
        input->keyUp(otherKey(other));
        input->keyUp(key(Key::space));
        EXPECT_EQ(services.sent,
                  (Sent{{host, spaceCode, true}, {host, other, true}, {host, other, false}, {host, spaceCode, false}}));
    }

    // Two keys held when the focus goes, or when the editor closes: each released once, and
    // their real key-ups later send nothing more.
    using Ends = void (*)(EditorInput&);
    for (const Ends end :
         {Ends{[](EditorInput& i) { i.focusOut(); }}, Ends{[](EditorInput& i) { i.focusMovedWithinHost(); }},
          Ends{[](EditorInput& i) { i.close(); }}}) {
        // Both keys are down when the focus goes. The expected list also fixes the order: Ctrl,
        // pressed last, is released first.
        services.sent.clear();
        input->keyDown(key(Key::space), U' ', false);
        input->keyDown(otherKey(controlCode), 0, false);
        end(*input);
        // Nothing may remain marked as held, or the real key-ups below would be sent a second
        // time.
        EXPECT_FALSE(input->keysHeldForHost());
        input->keyUp(otherKey(controlCode));
        input->keyUp(key(Key::space));
        EXPECT_EQ(services.sent, (Sent{{host, spaceCode, true},
                                       {host, controlCode, true},
                                       {host, controlCode, false},
                                       {host, spaceCode, false}}));
        input->focusIn();
    }
}

TEST_F(EditorInputTest, KeysTheEditorDoesNotUseGoToTheHostAndTheOnesItUsesStay)
{
    const PointerPosition saveCell = [] {
        const auto r = brim::chrome::cells[0].rect();
        const auto x = static_cast<std::int32_t>(r.x + r.width / 2);
        return PointerPosition{x, 30, x, 30};
    }();
    // setUp brings the editor into the state of the case. passedOn says where the key belongs, and
    // with it both the return value of keyDown and the host's list.
    struct Case {
        const char* what;
        std::function<void()> setUp;
        KeyInput key;
        char32_t character;
        bool passedOn;
    };
    const auto nothing = [] {};
    const auto menu = [this] { input->contextClick(thresholdDial); };
    // Opens the typed value through the menu, as a user would, so the menu is open underneath it.
    const auto entry = [this] {
        input->contextClick(thresholdDial);
        click(menuRow(0)); // "Edit value…"
    };
    const auto dialFocused = [this] { input->focusControl(vst3::editor::dialId(kMakeup)); };
    const auto search = [this] { input->presets().find(); }; // Ctrl+F: the browser's search field
    // The same key can go either way: a letter is the host's while a dial is focused and the
    // editor's while a value is typed. Ctrl+S stays the host's even inside both text fields.
    const Case cases[] = {
        {"Escape with nothing open", nothing, key(Key::escape), 27, true},
        {"Ctrl+S", nothing, otherKey(letterSCode, true), 0x13, true},
        {"F5", nothing, otherKey(f5Code), 0, true},
        {"a letter", nothing, otherKey(letterXCode), U'x', true},
        {"Delete", nothing, otherKey(deleteCode), 0x7f, true},
        {"Up with nothing focused", nothing, key(Key::up), 0, true},
        {"Ctrl+Z undoes", nothing, key(Key::letterZ, false, true), 0x1a, false},
        {"Tab moves the focus", nothing, key(Key::tab), 9, false},
        {"Escape closes the menu", menu, key(Key::escape), 27, false},
        {"Right turns the focused dial", dialFocused, key(Key::right), 0, false},
        {"a letter on the focused dial", dialFocused, otherKey(letterXCode), U'x', true},
        {"Delete in the value entry", entry, otherKey(deleteCode), 0x7f, false},
        {"a letter in the value entry", entry, otherKey(letterXCode), U'x', false},
        {"Ctrl+S in the value entry", entry, otherKey(letterSCode, true), 0x13, true},
        {"Delete in the search field", search, otherKey(deleteCode), 0x7f, false},
        {"F5 in the search field", search, otherKey(f5Code), 0, false},
        {"Ctrl+S in the search field", search, otherKey(letterSCode, true), 0x13, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away the menu, entry or focus that the previous case left.
        input->close();
        input->focusControl(vst3::editor::noControl);
        c.setUp();
        // Cleared after the set-up, so that the list holds this key alone.
        services.sent.clear();
        EXPECT_EQ(input->keyDown(c.key, c.character, false), !c.passedOn);
        input->keyUp(c.key);
        const std::uint32_t host = services.topLevel;
        // A key passed on must arrive as a press and a release. A key that the editor uses must
        // leave no trace, not even a lone release.
        const Sent pair{{host, c.key.native.id, true}, {host, c.key.native.id, false}};
        EXPECT_EQ(services.sent, c.passedOn ? pair : Sent{});
    }

    // The save dialog keeps every key but a plain Space.
    input->close();
    click(saveCell);
    ASSERT_TRUE(input->presets().saveOpen());
    services.sent.clear();
    // None of these means anything to the dialog, yet it claims them, so that a key typed into it
    // cannot set off a shortcut in the host.
    for (const KeyInput k : {otherKey(deleteCode), otherKey(f5Code), key(Key::up)}) {
        EXPECT_TRUE(input->keyDown(k, 0, false));
        input->keyUp(k);
    }
    EXPECT_TRUE(services.sent.empty());
}

TEST_F(EditorInputTest, FocusMovedWithinTheHostKeepsMenusDragsAndTheDialog)
{
    // A menu stays open, and a click on its row still acts.
    parameters.values[kThreshold] = 0.4;
    input->contextClick(thresholdDial);
    input->focusMovedWithinHost();
    EXPECT_EQ(core->inputView().menuFor, kThreshold);
    EXPECT_FALSE(input->windowFocused());
    parameters.calls.clear();
    // The window has no keyboard focus here, but the menu must still take the pointer.
    click(menuRow(1)); // "Reset to default"
    EXPECT_EQ(parameters.calls, gestureCalls(kThreshold, 1.0));

    // A drag goes on to its release as one gesture.
    input->focusIn();
    parameters.values = defaultSettings;
    parameters.calls.clear();
    input->press(ratioDial, false);
    input->move({ratioDial.x, ratioDial.y - 70, 0, 0});
    input->focusMovedWithinHost();
    // 70 pixels before the focus moved and 75 after it make 145, the whole range. Ratio reaches
    // 1.0 only if the drag keeps counting from its first point.
    input->move({ratioDial.x, ratioDial.y - 145, 0, 0});
    input->release({ratioDial.x, ratioDial.y - 145, 0, 0});
    EXPECT_TRUE(parameters.gesturesBalanced());
    EXPECT_EQ(parameters.values[kRatio], 1.0);

    // The save dialog stays open; a held Escape is forgotten, so its next press acts.
    input->focusIn();
    const auto r = brim::chrome::cells[0].rect();
    const auto x = static_cast<std::int32_t>(r.x + r.width / 2);
    click({x, 30, x, 30});
    ASSERT_TRUE(input->presets().saveOpen());
    input->focusMovedWithinHost();
    EXPECT_TRUE(input->presets().saveOpen());
    // The focus move has also cleared the marks of held keys, so this counts as a new press and
    // closes the dialog.
    EXPECT_TRUE(input->keyDown(key(Key::escape), 27, false));
    EXPECT_FALSE(input->presets().saveOpen());
    // The focus moves while Escape is down, so its key-up is not waited for any more.
    input->focusMovedWithinHost();
    EXPECT_FALSE(input->keyUp(key(Key::escape))) << "the key-up went to the host's window";

    // Losing the focus to another window closes what was open.
    input->focusIn();
    input->contextClick(thresholdDial);
    input->focusOut();
    EXPECT_EQ(core->inputView().menuFor, -1);
}

TEST_F(EditorInputTest, HeaderCellsToggleTheAdvancedRowAndHelpWhichEscapeCloses)
{
    const auto centreOf = [](int cell) {
        const auto r = brim::chrome::cells[static_cast<std::size_t>(cell)].rect();
        const auto x = static_cast<std::int32_t>(r.x + r.width / 2);
        return PointerPosition{x, 30, x, 30};
    };
    // The pointer has to be over the cell first: a hovered cell stays lit after its click, while
    // the one worked by keyboard at the end fades out.
    input->move(centreOf(5));
    click(centreOf(5));
    EXPECT_TRUE(core->inputView().advancedOpen);
    EXPECT_EQ(core->animations().advancedFx.to, 1.0f);
    EXPECT_EQ(core->animations().cellFx[5].to, 1.0f) << "the hovered cell blinks up";
    click(centreOf(6));
    EXPECT_TRUE(core->inputView().helpOpen);
    // The advanced row and the help belong to the view, so the host hears of neither.
    EXPECT_TRUE(parameters.calls.empty());

    // Escape closes the help only while our window has the keyboard focus (without it, keys
    // come from the host, which keeps Escape).
    input->focusOut();
    KeyInput fromHost = key(Key::escape);
    // A key that comes through the host carries no native code.
    fromHost.native = {};
    EXPECT_FALSE(input->keyDown(fromHost, 27, false));
    EXPECT_TRUE(core->inputView().helpOpen);
    input->focusIn();
    EXPECT_TRUE(input->keyDown(key(Key::escape), 27, false));
    EXPECT_FALSE(core->inputView().helpOpen);
    EXPECT_TRUE(input->keyUp(key(Key::escape)));

    // Keyboard activation of a cell that is not hovered: a pulse that fades out.
    input->move(graphPoint);
    input->focusControl(5);
    input->keyDown(key(Key::enter), 13, false);
    // Enter toggles the row that the click above had opened.
    EXPECT_FALSE(core->inputView().advancedOpen);
    EXPECT_TRUE(core->animations().cellFx[5].pulse);
    EXPECT_EQ(core->animations().cellFx[5].to, 0.0f);
}

// Menus ----------------------------------------------------------------------------------------

TEST_F(EditorInputTest, MenusOpenWhereTheyFitOnThePanel)
{
    // owner is the parameter whose menu opens, or the graph's own marker; x and y are the box's
    // corner in design units.
    struct Case {
        PointerPosition at;
        bool hostOffers;
        int owner;
        float x, y;
        bool hostRow;
    };
    // From Makeup at (1000, 600) the box moves back to (880, 554), 240 by 126 units from the
    // panel's far corner. The host's row needs 31 more, so the top goes to 523. The graph's menu
    // fits where it was clicked and has no host row even when one is offered.
    for (const Case c :
         {Case{makeupDial, false, kMakeup, 880, 554, false}, Case{makeupDial, true, kMakeup, 880, 523, true},
          Case{graphPoint, true, vst3::abMenuOwner, 10, 70, false},
          Case{thresholdDial, false, kThreshold, 86, 554, false}}) {
        services.offersMenu = c.hostOffers;
        // The menu of the previous case is still open; a new right click replaces it without
        // closing it first.
        input->contextClick(c.at);
        EXPECT_EQ(core->inputView().menuFor, c.owner);
        EXPECT_EQ(core->inputView().menuX, c.x);
        EXPECT_EQ(core->inputView().menuY, c.y);
        EXPECT_EQ(core->inputView().hostMenu, c.hostRow);
        EXPECT_EQ(core->inputView().menuRow, 0);
    }
    // A right click elsewhere closes it; a press outside the box closes it and does nothing else.
    input->contextClick({1080, 30, 0, 0});
    EXPECT_EQ(core->inputView().menuFor, -1);
    input->contextClick(thresholdDial);
    parameters.calls.clear();
    // The press lands on a dial but outside the menu. It may close the menu and nothing more, so
    // not even an empty gesture appears.
    click(attackDial);
    EXPECT_EQ(core->inputView().menuFor, -1);
    EXPECT_TRUE(parameters.calls.empty());
}

TEST_F(EditorInputTest, OpeningAMenuWhileDraggingEndsTheDragFirst)
{
    input->press(ratioDial, false);
    input->move({ratioDial.x, ratioDial.y - 30, 0, 0});
    input->focusControl(vst3::editor::dialId(kRatio));
    // The menu is opened by key, with the button still down, so the router itself has to end the
    // gesture: no release has arrived yet.
    input->keyDown(key(Key::contextMenu), 0, false);
    EXPECT_EQ(core->inputView().menuFor, kRatio);
    EXPECT_TRUE(parameters.gesturesBalanced());
    EXPECT_EQ(input->history().undoStack().size(), 1u);
}

TEST_F(EditorInputTest, EachMenuRowDoesItsAction)
{
    // Undo with an empty history closes the menu and changes nothing.
    parameters.values[kRatio] = 0.5;
    input->contextClick(ratioDial);
    click(menuRow(2));
    EXPECT_EQ(core->inputView().menuFor, -1);
    EXPECT_TRUE(parameters.calls.empty());

    // Row 1: reset; row 2: undo; row 3: redo (the menu closes each time).
    input->contextClick(ratioDial);
    click(menuRow(1));
    EXPECT_EQ(parameters.calls, gestureCalls(kRatio, 0.0));
    EXPECT_EQ(core->inputView().menuFor, -1);
    input->contextClick(ratioDial);
    click(menuRow(2));
    // Undo brings back 0.5, the value before the reset, and not the default.
    EXPECT_EQ(parameters.values[kRatio], 0.5);
    input->contextClick(ratioDial);
    click(menuRow(3));
    EXPECT_EQ(parameters.values[kRatio], 0.0);
    EXPECT_EQ(core->status(), vst3::texts::redid);

    // Style's row 0 switches it; it never opens the typed entry.
    input->setAdvancedOpen(true);
    parameters.calls.clear();
    input->contextClick(styleDial);
    click(menuRow(0));
    EXPECT_FALSE(input->entry().open());
    // Style starts at 0, so its first row switches it to 1 at once.
    EXPECT_EQ(parameters.calls, gestureCalls(kStyle, 1.0));
    EXPECT_EQ(core->inputView().menuFor, -1);

    // Row 0 of other dials opens the entry with the value selected; the menu stays open.
    input->contextClick(thresholdDial);
    click(menuRow(0));
    EXPECT_EQ(core->inputView().menuFor, kThreshold);
    EXPECT_TRUE(core->inputView().numericMode);
    // Threshold stands at 1.0, which is 0 dB, shown with three decimals and without the unit. As
    // the text is selected, one Backspace empties it.
    EXPECT_EQ(core->inputView().numericText, "0.000");
    EXPECT_TRUE(core->inputView().numericSelected);
}

TEST_F(EditorInputTest, AbMenuStoresRecallsAndMarksTheProjectOnlyWhenASlotChanges)
{
    // Rows 0 and 1 belong to storing and rows 2 and 3 to recalling, A before B. The menu has to be
    // gone after each choice, empty slot or not.
    const auto abRow = [&](int row) {
        input->contextClick(graphPoint);
        click(menuRow(row));
        EXPECT_EQ(core->inputView().menuFor, -1);
    };
    abRow(0);
    EXPECT_EQ(core->status(), vst3::texts::stored[0]);
    abRow(0);
    // Two stores, one call: the second found the same values in the slot, so the project was not
    // marked as changed again.
    EXPECT_EQ(parameters.calls, std::vector<HostCall>{dirtyCall()}) << "storing the same values again";

    input->wheel(thresholdDial, -120.0);
    // Slot A was stored with Bypass at 0, so a recall that took Bypass along would show up as a
    // second gesture.
    parameters.values[kBypass] = 1.0;
    parameters.calls.clear();
    abRow(2);
    // Threshold alone differs from the slot, and the parameters that already match get no gesture.
    EXPECT_EQ(parameters.calls, gestureCalls(kThreshold, 1.0)) << "Bypass left alone";
    EXPECT_EQ(parameters.values[kBypass], 1.0);
    EXPECT_EQ(core->status(), vst3::texts::recalled[0]);

    parameters.calls.clear();
    // Clears the message of the recall from A, so an empty status below proves that the empty slot
    // said nothing.
    core->setStatus({});
    abRow(3);
    EXPECT_TRUE(parameters.calls.empty()) << "slot B is empty";
    EXPECT_TRUE(core->status().empty());
}

TEST_F(EditorInputTest, HostMenuRowPresentAbsentAndEmpty)
{
    // Present: the host's menu runs at the box's corner in window pixels.
    services.offersMenu = true;
    core->setSize(840, 510);
    input->contextClick(scaled(makeupDial, 0.75));
    ASSERT_TRUE(core->inputView().hostMenu);
    // Taken while the menu is open, because choosing a row closes it. The box at (880, 523) in
    // design units becomes (660, 392) in this window, with the fraction of 392.25 cut off.
    const auto corner = [&] {
        return std::tuple<int, int, int>{kMakeup, static_cast<int>(840 * core->inputView().menuX / 1120),
                                         static_cast<int>(510 * core->inputView().menuY / 680)};
    }();
    // Row 4 is the fifth, the host's. The point is worked out now and used again below, where the
    // menu opens in the same place.
    const PointerPosition row4 = scaled(menuRow(4), 0.75);
    // The press alone sets off the row; no release is sent.
    input->press(row4, false);
    ASSERT_EQ(services.hostMenus.size(), 1u);
    EXPECT_EQ(services.hostMenus[0], corner);
    EXPECT_EQ(core->inputView().menuFor, -1);
    EXPECT_TRUE(core->status().empty());

    // Empty: the editor says so.
    services.menuRuns = false;
    input->contextClick(scaled(makeupDial, 0.75));
    input->press(row4, false);
    EXPECT_EQ(core->status(), vst3::texts::hostMenuEmpty);

    // Absent: four rows, and a press where row 4 would be is outside the box.
    services.offersMenu = false;
    // Without the host's row the box starts at 554, so row 4 would be aimed at 554 + 124 + 15 =
    // 693, below the panel's 680.
    input->contextClick(scaled(makeupDial, 0.75));
    EXPECT_FALSE(core->inputView().hostMenu);
    input->press(scaled(menuRow(4), 0.75), false);
    // Still the two calls from above: the press reached no host row.
    EXPECT_EQ(services.hostMenus.size(), 2u);
    EXPECT_EQ(core->inputView().menuFor, -1);
}

TEST_F(EditorInputTest, MenuIsPaintedWithItsRowsAndTheHighlight)
{
    input->contextClick(graphPoint);
    // Moving the pointer is enough to highlight a row; nothing is pressed.
    input->move(menuRow(1));
    EXPECT_EQ(core->inputView().menuRow, 1);
    // The surface belongs to the fixture's back buffer, so it is not destroyed here.
    cairo_surface_t* frame = render();
    ASSERT_NE(frame, nullptr);
    const auto pixel = [&](int x, int y) {
        const auto* data = cairo_image_surface_get_data(frame);
        std::uint32_t value = 0;
        // Copying the four bytes avoids reading the byte buffer through a pointer of another type.
        // The mask then drops the alpha, so the colours compare as plain RGB.
        std::memcpy(&value, data + y * cairo_image_surface_get_stride(frame) + x * 4, 4);
        return value & 0xffffffu;
    };
    // The box opens at (10, 70), so these points lie 4 units in from its left edge and 5 below the
    // top of row 1 and of row 0.
    EXPECT_EQ(pixel(14, 70 + 31 + 5), 0x33414du) << "highlighted row";
    EXPECT_EQ(pixel(14, 70 + 5), 0x22252bu) << "other rows";
}

// Edits during a drag ---------------------------------------------------------------------------

// Every way the user can edit while a Threshold drag is open.
enum class EditPath {
    wheelOnTheDraggedDial,
    arrowKeyOnTheDraggedDial,
    doubleClickReset,
    typedValue,
    menuReset,
    menuUndo,
    undoKey,
    redoKey,
    redoShiftKey,
    recallA,
    nextPresetByKeyboard,
    previousPresetByKeyboard,
    nextPresetByClick,
    presetFromTheBrowser,
    wheelOnAnotherDial,
    powerCellByKeyboard,
};

// One way to edit, with the name that it gives to its tests and what it has to do to the open
// drag.
struct EditDuringDrag {
    const char* name;
    EditPath path;
    bool endsDrag; // edits Threshold itself (or goes through a menu, which ends the drag anyway)
};

// The parameter pairs a way of editing with whether the drag had already moved: a drag without a
// move has an open gesture but no change to record yet.
class EditsDuringADrag : public EditorInputTest, public ::testing::WithParamInterface<std::tuple<EditDuringDrag, bool>>
{
protected:
    void press(Key k, bool shift = false, bool control = false)
    {
        // Sends the key-up as well. Enter counts as held until its release, so the second Enter of
        // the browser's path would otherwise be swallowed.
        input->keyDown(key(k, shift, control), 0, false);
        input->keyUp(key(k, shift, control));
    }
    // Counts from no focus. Three Tabs reach the same cell that nextPresetByClick presses as cell
    // 3, so one of the header's cells is not a stop.
    void tabs(int count)
    {
        for (int i = 0; i < count; ++i)
            press(Key::tab);
    }
    PointerPosition cellCentre(int cell) const
    {
        const auto r = brim::chrome::cells[static_cast<std::size_t>(cell)].rect();
        const auto x = static_cast<std::int32_t>(r.x + r.width / 2);
        return {x, 30, x, 30};
    }

    // Carries out one edit while the button is still down on Threshold. The double-click and the
    // click on the header send a press without a release, as the test releases the pointer itself.
    void run(EditPath path)
    {
        switch (path) {
        case EditPath::wheelOnTheDraggedDial:
            input->wheel(thresholdDial, 120.0);
            break;
        case EditPath::arrowKeyOnTheDraggedDial:
            input->focusControl(vst3::editor::dialId(kThreshold));
            press(Key::right);
            break;
        case EditPath::doubleClickReset:
            input->press(thresholdDial, true);
            break;
        case EditPath::typedValue:
            // Opening the menu already ends the drag, so the typed value arrives as an edit of its
            // own.
            input->contextClick(thresholdDial);
            click(menuRow(0));
            // Empties the prefilled text, so that -30 is not added to it.
            input->keyDown(key(Key::backspace), 8, false);
            type("-30");
            press(Key::enter);
            break;
        case EditPath::menuReset:
            input->contextClick(thresholdDial);
            click(menuRow(1));
            break;
        case EditPath::menuUndo:
            input->contextClick(thresholdDial);
            click(menuRow(2));
            break;
        case EditPath::undoKey:
            press(Key::letterZ, false, true);
            break;
        case EditPath::redoKey:
            press(Key::letterY, false, true);
            break;
        case EditPath::redoShiftKey:
            press(Key::letterZ, true, true);
            break;
        case EditPath::recallA:
            // The slot was stored with Threshold at 0.2, so the recall changes the dragged
            // parameter.
            input->contextClick(graphPoint);
            click(menuRow(2));
            break;
        case EditPath::nextPresetByKeyboard:
            tabs(3); // save, previous, next
            press(Key::enter);
            break;
        case EditPath::previousPresetByKeyboard:
            tabs(2);
            press(Key::enter);
            break;
        case EditPath::nextPresetByClick:
            input->press(cellCentre(3), false);
            break;
        case EditPath::presetFromTheBrowser:
            tabs(4);
            press(Key::enter); // opens the browser
            press(Key::down);
            press(Key::enter); // applies the highlighted preset
            break;
        case EditPath::wheelOnAnotherDial:
            // Another parameter's gesture opens and closes inside that of Threshold, and so the
            // test checks the pairing per parameter.
            input->wheel(attackDial, 120.0);
            break;
        case EditPath::powerCellByKeyboard:
            input->focusControl(7);
            press(Key::enter);
            break;
        }
    }

    // As a member it is in place before SetUp builds the core and the router.
    TemporaryDataHome home; // no user presets: the preset list is the factory list
};

TEST_P(EditsDuringADrag, GesturesPairPerParameterAndLaterMovesKeepTheEdit)
{
    const auto [c, moved] = GetParam();
    Settings initial = defaultSettings;
    // The middle of the range leaves room for edits and drags in both directions.
    initial[kThreshold] = 0.5;
    parameters.values = initial;

    // A/B slot A and one wheel edit on Threshold, undone first when the path redoes it.
    parameters.hostSets(kThreshold, 0.2);
    input->history().storeSlot(0);
    parameters.hostSets(kThreshold, 0.5);
    // Gives the undo paths something to undo. The redo paths need it undone already, which the
    // next lines do.
    input->wheel(thresholdDial, -120.0);
    if (c.path == EditPath::redoKey || c.path == EditPath::redoShiftKey)
        press(Key::letterZ, false, true);
    // The pairing is judged from the press on, without the gestures of the preparation.
    parameters.calls.clear();

    input->press(thresholdDial, false);
    if (moved)
        input->move({thresholdDial.x, thresholdDial.y - 20, 0, 0});
    ASSERT_EQ(core->inputView().dragParam, kThreshold);

    run(c.path);
    EXPECT_EQ(core->inputView().dragParam, c.endsDrag ? -1 : kThreshold);
    // When the drag goes on, its gesture is rightly still open here, so the pairing can be judged
    // only after the release.
    if (c.endsDrag) {
        EXPECT_TRUE(parameters.gesturesPairedPerParameter());
    }
    // The state right after the edit, against which the late moves are measured.
    const Settings afterEdit = parameters.values;

    // The user's hand is still on the button. If the drag had survived, this move would put
    // Threshold back on the drag's path and undo the edit without a word.
    input->move({thresholdDial.x, thresholdDial.y - 60, 0, 0});
    input->release({thresholdDial.x, thresholdDial.y - 60, 0, 0});
    EXPECT_TRUE(parameters.gesturesPairedPerParameter());
    for (int p = 0; p < parameterCount; ++p) {
        if (p == kThreshold && !c.endsDrag)
            continue; // the drag went on: moving it is the user's next edit
        EXPECT_EQ(parameters.values[static_cast<std::size_t>(p)], afterEdit[static_cast<std::size_t>(p)])
            << "a later drag move overwrote parameter " << p;
    }

    // Nothing was lost on the way: undoing everything returns to where the test began.
    while (!input->history().undoStack().empty())
        press(Key::letterZ, false, true);
    EXPECT_EQ(parameters.values, initial);
}

// 16 ways of editing, before and after a first move, make 32 tests.
INSTANTIATE_TEST_SUITE_P(
    Paths, EditsDuringADrag,
    ::testing::Combine(
        ::testing::Values(EditDuringDrag{"wheelOnTheDraggedDial", EditPath::wheelOnTheDraggedDial, true},
                          EditDuringDrag{"arrowKeyOnTheDraggedDial", EditPath::arrowKeyOnTheDraggedDial, true},
                          EditDuringDrag{"doubleClickReset", EditPath::doubleClickReset, true},
                          EditDuringDrag{"typedValue", EditPath::typedValue, true},
                          EditDuringDrag{"menuReset", EditPath::menuReset, true},
                          EditDuringDrag{"menuUndo", EditPath::menuUndo, true},
                          EditDuringDrag{"undoKey", EditPath::undoKey, true},
                          EditDuringDrag{"redoKey", EditPath::redoKey, true},
                          EditDuringDrag{"redoShiftKey", EditPath::redoShiftKey, true},
                          EditDuringDrag{"recallA", EditPath::recallA, true},
                          EditDuringDrag{"nextPresetByKeyboard", EditPath::nextPresetByKeyboard, true},
                          EditDuringDrag{"previousPresetByKeyboard", EditPath::previousPresetByKeyboard, true},
                          EditDuringDrag{"nextPresetByClick", EditPath::nextPresetByClick, true},
                          EditDuringDrag{"presetFromTheBrowser", EditPath::presetFromTheBrowser, true},
                          EditDuringDrag{"wheelOnAnotherDial", EditPath::wheelOnAnotherDial, false},
                          EditDuringDrag{"powerCellByKeyboard", EditPath::powerCellByKeyboard, false}),
        ::testing::Bool()),
    [](const auto& info) {
        // Makes names such as undoKeyAfterAMove. Test names take letters, digits and underscores,
        // so there is no separator such as a dash.
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "AfterAMove" : "BeforeAnyMove");
    });

// Typed values ---------------------------------------------------------------------------------

struct TypedCase {
    // Typed text and what must come of it: a plain value in the parameter's own unit, or no value
    // where the entry has to refuse the text.
    int param;
    const char* typed;
    std::optional<double> plain; // applied value, or refused
};

// Runs its tests twice; the parameter is true for the German locale, where the decimal sign is a
// comma.
class TypedValues : public EditorInputTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        EditorInputTest::SetUp();
        if (GetParam()) {
            try {
                // C++ streams and the C functions take their locale from different places, so both
                // are set and the value's text is tested against either.
                std::locale::global(std::locale("de_DE.UTF-8"));
            } catch (const std::runtime_error&) {
                FAIL() << "locale de_DE.UTF-8 is not available; scripts/deps generates it";
            }
            ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
        }
    }
    void TearDown() override
    {
        // TearDown also runs after a failed test, so the locale never leaks into the tests that
        // follow.
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
        EditorInputTest::TearDown();
    }

public:
    // Types one text into a parameter's entry through the menu, then checks either the one gesture
    // it made or the refusal that made none.
    void check(const TypedCase& c)
    {
        SCOPED_TRACE(c.typed);
        parameters.values = defaultSettings;
        parameters.calls.clear();
        core->setStatus({});
        // Key Low Cut can be reached only with this row open; for the other dials it makes no
        // difference.
        input->setAdvancedOpen(true);
        // Knows three parameters. A new case for another one needs its dial added here, or it
        // would be typed into Key Low Cut.
        const PointerPosition dial = c.param == kThreshold ? thresholdDial
                                     : c.param == kAttack  ? attackDial
                                                           : keyLowCutDial;
        input->contextClick(dial);
        click(menuRow(0));
        ASSERT_TRUE(core->inputView().numericMode);
        EXPECT_EQ(core->inputView().numericText, vst3::formatPlainValue(c.param, parameters.values[c.param]))
            << "prefilled with '.' whatever the locale";
        // The prefilled text is selected, so a single Backspace removes all of it.
        input->keyDown(key(Key::backspace), 8, false);
        type(c.typed);
        input->keyDown(key(Key::enter), 13, false);
        input->keyUp(key(Key::enter));
        if (c.plain) {
            // The expected value goes through the same snapping as the router's, so the comparison
            // can be exact.
            const double normalized = snapValue(c.param, plainToNormalized(c.param, *c.plain)).value();
            EXPECT_EQ(parameters.calls, gestureCalls(c.param, normalized));
            EXPECT_EQ(core->inputView().menuFor, -1);
            EXPECT_TRUE(core->status().empty());
        } else {
            EXPECT_TRUE(parameters.calls.empty());
            EXPECT_EQ(core->status(), vst3::texts::valueOutOfRange);
            EXPECT_TRUE(core->inputView().numericMode) << "left open for correction";
            // One Escape closes the entry and the menu around it, without a stop at the menu's
            // rows.
            input->keyDown(key(Key::escape), 27, false);
            input->keyUp(key(Key::escape));
            EXPECT_EQ(core->inputView().menuFor, -1);
        }
    }
};

TEST_P(TypedValues, FollowTheRangeRulesInAnyLocale)
{
    for (const TypedCase& c : {
             // Limits are inclusive and a value beyond them is refused, not clamped: -80 passes
             // and -80.001 does not. 123 Hz snaps to 120. In 1e3 the letter is dropped while
             // typing, which leaves 13. A lone or doubled minus can be typed but is no number.
             TypedCase{kThreshold, "-12", -12.0},
             TypedCase{kThreshold, "-80", -80.0},
             TypedCase{kThreshold, "-80.001", std::nullopt},
             TypedCase{kThreshold, "-12.5", -12.5},
             TypedCase{kKeyLowCut, "123", 120.0},
             TypedCase{kAttack, "1000", 1000.0},
             TypedCase{kAttack, "1000.5", std::nullopt},
             TypedCase{kAttack, "1e3", 13.0}, // letters never reach the text
             TypedCase{kAttack, "", std::nullopt},
             TypedCase{kAttack, "-", std::nullopt},
             TypedCase{kAttack, "--5", std::nullopt},
         })
        check(c);
}

TEST_P(TypedValues, SeventeenthCharacterAndNonAsciiDigitsAreRefused)
{
    input->contextClick(attackDial);
    click(menuRow(0));
    type("1234567890123456");
    // 16 characters are the most the entry takes; the next one is ignored and does not push out an
    // earlier one.
    EXPECT_EQ(core->inputView().numericText.size(), 16u);
    type("7");
    EXPECT_EQ(core->inputView().numericText, "1234567890123456");
    // With everything selected, an accepted character would replace the whole text, so the
    // unchanged text below shows that both were refused.
    input->keyDown(key(Key::letterA, false, true), 1, false);
    EXPECT_TRUE(core->inputView().numericSelected) << "Ctrl+A selects all";
    input->keyDown(key(Key::none), U'\u0131', false); // low byte 0x31 would read as "1"
    input->keyDown(key(Key::none), U'\u0661', false); // ARABIC-INDIC DIGIT ONE
    EXPECT_EQ(core->inputView().numericText, "1234567890123456");
}

// Names the two runs, so that a failure tells which locale it came from.
INSTANTIATE_TEST_SUITE_P(Locales, TypedValues, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "German" : "C"; });

} // namespace
} // namespace olventra::testing
