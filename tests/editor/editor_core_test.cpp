// The editor's timer step, hover and tips, the grip's size requests and the status line, with a
// fake clock, a fake window and a fake telemetry poll.
#include "editor_fixture.h"

#include "editor/layout/size_rules.h"
#include "editor/paint/value_text.h"

#include <clocale>
#include <cmath>
#include <cstring>

namespace olventra::testing {
namespace {

using vst3::EditorCore;

// Compares raw bytes instead of named fields, so a value left behind in any part of a dropped
// packet shows up. A float of -0.0 would count as non-zero here.
bool packetIsZero(const vst3::visual::Packet& packet)
{
    static const vst3::visual::Packet zero{};
    return std::memcmp(&packet, &zero, sizeof packet) == 0;
}

// Runs without settle(), so this is the core's very first tick. No packet is queued, so the
// interest has to come from the window being visible and not from an answer.
TEST_F(EditorCoreTest, FirstVisibleTickAnnouncesInterestAndRepaints)
{
    core->tick();
    // SetUp emptied the list, so the comparison also proves that one tick polls exactly once.
    ASSERT_EQ(FakeTelemetry::calls, std::vector<bool>{true});
    EXPECT_TRUE(core->telemetry().interested);
    EXPECT_GT(window.invalidations, 0);
}

// When only the telemetry changed, the view's next frame repaints the graph's band alone over
// the frame it kept; those pixels are drawn by the whole frame's steps under a clip, so the
// result is the same, byte for byte, as a whole frame of that state, whatever lies over the
// graph. Anything else changing makes the frame whole again.
TEST_F(EditorCoreTest, GraphOnlyFramesAreByteForByteWholeFrames)
{
    // The height follows from the width by whole-number division: 840 gives 510 and 1120 gives
    // 680, while 977 gives 593 and 1000 gives 607 with a remainder dropped, so the band's edges
    // need not fall on whole pixels there.
    const struct {
        int width;
        bool advanced;
        bool browser;
        bool menu;
    } cases[] = {
        {1120, false, false, false}, {1120, true, false, false}, {840, false, false, false},
        {977, true, false, false},   {1120, false, true, false}, {1000, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << (c.advanced ? " advanced" : "") << (c.browser ? " browser" : "")
                                          << (c.menu ? " menu" : ""));
        // A new core for each case starts with its own paint counter and animations. The
        // controller and its values carry over from the case before.
        makeCore();
        BackBuffer kept; // the view's back buffer, kept between frames
        core->setSize(c.width, c.width * 17 / 28);
        shownInput.advancedOpen = c.advanced;
        shownInput.menuFor = c.menu ? 12 : -1; // the graph's A/B menu, drawn over the graph
        shownPresets.browserOpen = c.browser;
        // Has to follow the changes to the shown views: an advanced row or browser still in motion
        // would change pixels outside the graph and force whole frames.
        settle();

        FakeTelemetry::pending = steadyPacket(static_cast<std::int64_t>(now) - 5, 6.0f);
        core->tick();
        // This whole frame fills the kept buffer, and the partial frame below relies on its pixels
        // outside the band.
        ASSERT_TRUE(kept.paint(core->sizeState().width, core->sizeState().height,
                               [this](glass::Canvas& canvas) { core->paint(canvas, false); }));
        // The counter stands for partial frames alone, so this reading is the base for both later
        // checks.
        const std::uint64_t whole = core->graphFramesPainted();

        vst3::visual::Packet next = steadyPacket(static_cast<std::int64_t>(now) - 3, 21.0f);
        next.keyed = 0;
        // Every third bin gets lopsided extremes and a different reduction, so the new graph
        // differs sharply from the one in the kept buffer. A band that was not repainted could not
        // pass as equal.
        for (std::size_t i = 0; i < next.bins.size(); i += 3)
            next.bins[i] = {-0.9f, 0.7f, -0.05f, 0.6f, -0.3f, 0.0f, 3.0f};
        // The packet was stamped 3 ms before the old time, so it is 36 ms old at the tick, well
        // inside the 1300 ms limit.
        now += 33;
        FakeTelemetry::pending = next;
        core->tick();
        const int w = core->sizeState().width;
        const int h = core->sizeState().height;
        // A partial frame leaves the rest of the buffer alone, which makes sense only if that
        // buffer still holds a frame of this very size.
        ASSERT_TRUE(kept.holds(w, h));
        const auto partial = kept.paint(w, h, [this](glass::Canvas& canvas) { core->paint(canvas, true); });
        ASSERT_TRUE(partial);
        EXPECT_EQ(core->graphFramesPainted(), whole + 1) << "only the graph's band was painted";

        BackBuffer fresh;
        // The clock and the state stay as they were for the partial frame, so the two pictures can
        // differ only through the way they were painted.
        core->invalidate();
        const auto full = fresh.paint(w, h, [this](glass::Canvas& canvas) { core->paint(canvas, false); });
        ASSERT_TRUE(full);
        const FrameRows partialRows = frameRows(kept, partial);
        const FrameRows fullRows = frameRows(fresh, full);
        const int stride = fullRows.stride;
        // One stride is used below to step through both buffers.
        ASSERT_EQ(stride, partialRows.stride);
        int differing = 0;
        // Counts differing rows instead of failing on each, so a mismatch gives one message. Only
        // width * 4 bytes of a row are compared, as the bytes up to the stride are not part of the
        // picture.
        for (int row = 0; row < h; ++row)
            differing += std::memcmp(partialRows.data + row * stride, fullRows.data + row * stride,
                                     static_cast<std::size_t>(w) * 4) != 0;
        EXPECT_EQ(differing, 0) << "rows differ from a whole frame";

        // A value moved as well: the frame is whole.
        controller->setParamNormalized(kThreshold, controller->getParamNormalized(kThreshold) > 0.5 ? 0.25 : 0.75);
        FakeTelemetry::pending = steadyPacket(static_cast<std::int64_t>(now), 9.0f);
        core->tick();
        kept.paint(w, h, [this](glass::Canvas& canvas) { core->paint(canvas, true); });
        // The count stands still although paint was called with true: that argument permits a
        // partial frame, and the core still decides whether one is enough.
        EXPECT_EQ(core->graphFramesPainted(), whole + 1);
    }
}

// Nothing is queued for the poll and no value changes, so a repaint here could only come from the
// passing of time.
TEST_F(EditorCoreTest, IdleEditorDoesNotRepaint)
{
    settle();
    for (int i = 0; i < 30; ++i) {
        core->tick();
        now += 33;
    }
    EXPECT_EQ(window.invalidations, 0);
    EXPECT_EQ(FakeTelemetry::calls.size(), 30u) << "still polling while visible";
}

// The limit is inclusive: 1300 ms is still drawn and 1301 ms is not. A stamp even 1 ms ahead of
// the clock is refused.
TEST_F(EditorCoreTest, PacketAgeDecidesWhetherItIsDrawn)
{
    const struct {
        std::int64_t ageMs;
        bool drawn;
    } cases[] = {{0, true}, {1300, true}, {1301, false}, {-1, false} /* from the future */};
    for (const auto& c : cases) {
        // Also sets the count of invalidations back to zero, so the check below sees this case's
        // tick alone.
        settle();
        FakeTelemetry::pending = steadyPacket(static_cast<std::int64_t>(now) - c.ageMs);
        core->tick();
        EXPECT_EQ(core->telemetry().packetValid, c.drawn) << "age " << c.ageMs;
        EXPECT_GT(window.invalidations, 0) << "a new packet, kept or dropped, changes the picture";
        if (!c.drawn) {
            // A refused packet must leave nothing behind: clearing the valid flag while keeping
            // the data would fail here.
            EXPECT_TRUE(packetIsZero(core->telemetry().packet));
        }
    }
}

TEST_F(EditorCoreTest, PacketStampedWhileThePollRunsIsDrawn)
{
    // The answer arrives from inside the poll, stamped by an audio block that ran after the tick
    // began; the clock has moved on by the time the poll returns.
    settle();
    // With a delay of 33 the tick starts at T and the stamp is T + 33. Measured against T the
    // packet would lie in the future and be refused, so its age has to be taken from the clock
    // after the poll returns.
    for (const std::uint64_t delay : {1u, 4u, 33u}) {
        // The fake poll runs this before it looks at the queue, so the packet made here is handed
        // out by the same call.
        FakeTelemetry::duringPoll = [this, delay] {
            now += delay;
            FakeTelemetry::pending = steadyPacket(static_cast<std::int64_t>(now));
        };
        core->tick();
        EXPECT_TRUE(core->telemetry().packetValid) << "stamped " << delay << " ms into the poll";
        now += 33;
    }
}

// The fake hands a packet out once, so the later ticks get no answer and the core has to judge the
// age of the copy it holds.
TEST_F(EditorCoreTest, KeptPacketIsDroppedOnceItGrowsStale)
{
    settle();
    FakeTelemetry::pending = steadyPacket(static_cast<std::int64_t>(now));
    core->tick();
    ASSERT_TRUE(core->telemetry().packetValid);
    now += 1300;
    core->tick();
    EXPECT_TRUE(core->telemetry().packetValid);
    // One more millisecond takes the age from 1300 to 1301 ms, past the limit.
    now += 1;
    core->tick();
    EXPECT_FALSE(core->telemetry().packetValid);
}

TEST_F(EditorCoreTest, MalformedPacketsAreNeverDrawn)
{
    // Each case spoils one field of a packet that is otherwise good and freshly stamped, so
    // neither its age nor a second fault can explain the refusal.
    const struct {
        const char* what;
        void (*spoil)(vst3::visual::Packet&);
    } cases[] = {
        {"sequence 0", [](vst3::visual::Packet& p) { p.sequence = 0; }},
        {"keyed 2", [](vst3::visual::Packet& p) { p.keyed = 2; }},
        {"engaged 2", [](vst3::visual::Packet& p) { p.engaged = 2; }},
        {"idle 9", [](vst3::visual::Packet& p) { p.idle = 9; }},
    };
    for (const auto& c : cases) {
        settle();
        vst3::visual::Packet packet = steadyPacket(static_cast<std::int64_t>(now));
        c.spoil(packet);
        FakeTelemetry::pending = packet;
        core->tick();
        EXPECT_FALSE(core->telemetry().packetValid) << c.what;
        EXPECT_TRUE(packetIsZero(core->telemetry().packet)) << c.what;
    }
}

TEST_F(EditorCoreTest, HiddenWindowWithdrawsInterestOnceAndForgetsTheGraph)
{
    settle();
    FakeTelemetry::pending = steadyPacket(static_cast<std::int64_t>(now));
    core->tick();
    ASSERT_TRUE(core->telemetry().packetValid);
    // Leaves the list to the hidden ticks, so that the single false below is the whole traffic of
    // five of them.
    FakeTelemetry::calls.clear();

    window.shown = false;
    for (int i = 0; i < 5; ++i) {
        core->tick();
        now += 33;
    }
    EXPECT_EQ(FakeTelemetry::calls, std::vector<bool>{false}) << "one withdrawal, then silence";
    EXPECT_FALSE(core->telemetry().interested);
    EXPECT_FALSE(core->telemetry().packetValid);
    EXPECT_TRUE(packetIsZero(core->telemetry().packet));

    window.shown = true;
    // Hiding may itself have asked for a repaint, so the count starts again before the window is
    // shown.
    window.invalidations = 0;
    core->tick();
    EXPECT_EQ(FakeTelemetry::calls.back(), true) << "interest restored";
    EXPECT_GT(window.invalidations, 0) << "shown again: repaint at once";
}

TEST_F(EditorCoreTest, ParameterChangeFromTheHostRepaints)
{
    settle();
    render();
    // The value is set on the controller and the core is not told by the test; its next tick has
    // to ask for the repaint.
    controller->setParamNormalized(kThreshold, 0.5);
    core->tick();
    EXPECT_GT(window.invalidations, 0);
}

TEST_F(EditorCoreTest, TipAppearsAtTheFirstTickAfter375Ms)
{
    settle();
    const std::uint64_t start = now;
    core->hover(vst3::editor::dialId(kRatio));
    // The wait is strict: at exactly 375 ms the tip is still hidden, and until it shows, the
    // status line keeps the general hint although the dial is already hovered.
    for (std::uint64_t elapsed : {0u, 33u, 200u, 375u}) {
        now = start + elapsed;
        core->tick();
        EXPECT_FALSE(core->hoverState().tipShown) << elapsed << " ms";
        EXPECT_EQ(core->statusText(), "Drag a dial  \u2022  Scroll to fine-tune  \u2022  Double-click to reset");
    }
    window.invalidations = 0;
    now = start + 376;
    core->tick();
    EXPECT_TRUE(core->hoverState().tipShown);
    EXPECT_GT(window.invalidations, 0);
    EXPECT_EQ(core->statusText(), vst3::editor::tips[kRatio]);
}

TEST_F(EditorCoreTest, HoverFadesOneCellOutWhileTheNextRises)
{
    settle();
    core->hover(4);
    now += 100;
    // The level is read in the middle of the rise, which lasts 290 ms, so there is a value between
    // 0 and 1 for the fade to start from.
    const float level = core->animations().cellFx[4].value(now);
    core->hover(5);
    EXPECT_EQ(core->animations().cellFx[4].to, 0.0f);
    EXPECT_NEAR(core->animations().cellFx[4].value(now), level, 1e-6) << "no jump";
    EXPECT_EQ(core->animations().cellFx[5].to, 1.0f);
    EXPECT_TRUE(core->animations().animating);

    now += 100;
    // The cell is now part of the way down again. Starting the second rise at 0 would show as a
    // flicker when the pointer returns.
    const float fading = core->animations().cellFx[4].value(now);
    core->hover(4);
    EXPECT_NEAR(core->animations().cellFx[4].value(now), fading, 1e-6) << "rises again from where it was";
    EXPECT_EQ(core->animations().cellFx[4].to, 1.0f);
}

TEST_F(EditorCoreTest, HoverChangeClearsTheStatusMessage)
{
    core->setStatus("Undid edit");
    EXPECT_EQ(core->statusText(), "Undid edit");
    core->hover(vst3::editor::dialId(kMix));
    // The tip's delay has only just begun, so the line falls back to the general hint and not to
    // the dial's tip.
    EXPECT_EQ(core->statusText(), "Drag a dial  \u2022  Scroll to fine-tune  \u2022  Double-click to reset");
}

TEST_F(EditorCoreTest, AnimationSettingSwitchedOffSnapsHighlights)
{
    settle();
    core->hover(3);
    now += 50;
    core->hover(6);
    now += 50;
    // Cell 3 is 50 ms into its fade and cell 6 is 50 ms into its rise, so both have a distance
    // left to jump.
    window.animations = false;
    core->tick();
    EXPECT_EQ(core->animations().cellFx[3].value(now), 0.0f);
    EXPECT_EQ(core->animations().cellFx[6].value(now), 1.0f);
    EXPECT_FALSE(core->animations().cellFx[6].live(now));
    EXPECT_FALSE(core->animations().animating);
}

TEST_F(EditorCoreTest, AnimationRepaintsUntilOneFrameAfterItEnds)
{
    settle();
    core->hover(1);
    int ticksWithRepaint = 0;
    for (int i = 0; i < 20; ++i) {
        window.invalidations = 0;
        core->tick();
        ticksWithRepaint += window.invalidations > 0;
        now += 33;
    }
    // 290 ms of rise at 33 ms a tick is 9 ticks, plus one more frame, plus the tip.
    EXPECT_GE(ticksWithRepaint, 9);
    // Ticks at 0 to 264 ms fall within the rise, the one at 297 ms follows its end, and the tip
    // comes at 396 ms: 11 repaints, with one to spare.
    EXPECT_LE(ticksWithRepaint, 12);
}

TEST_F(EditorCoreTest, StatusTextRules)
{
    // Focus 4 shows the order of precedence: its own tip while the browser is closed, the
    // browser's keys once it is open, and the typing help while the search field has the focus.
    const struct {
        int focus;
        bool browser;
        bool search;
        const char* text;
    } cases[] = {
        {-1, false, false, "Drag a dial  \u2022  Scroll to fine-tune  \u2022  Double-click to reset"},
        {8, false, false, "Graph comparison: Enter opens A/B. Space stays with your DAW."},
        {0, false, false, "Save the current settings as a user preset"},
        {2, false, false, ""},
        {7, false, false, "Power / exact bypass"},
        {4, false, false, "Browse factory and user presets"},
        {4, true, false, "Preset browser: Ctrl+F finds, arrows select, Enter loads, Ctrl+I imports, Ctrl+E exports."},
        {4, true, true, "Type a preset name. Shift+Space adds a space. Use arrows and Enter to load. Esc clears."},
        {20 + kKeyLowCut, false, false,
         "Key Low Cut: removes bass from the detector only (Hz). Does not EQ the audio."},
    };
    for (const auto& c : cases) {
        // makeCore handed these views over once and the core reads them in place, so a change
        // counts at once, without a tick.
        shownInput.focus = c.focus;
        shownPresets.browserOpen = c.browser;
        shownPresets.searchFocused = c.search;
        EXPECT_EQ(core->statusText(), c.text) << "focus " << c.focus;
    }
}

TEST_F(EditorCoreTest, HoverTipReplacesFocusTextButNotTheBrowsers)
{
    shownInput.focus = 0;
    core->hover(vst3::editor::dialId(kAttack));
    // Past the 375 ms wait, so the next tick shows the tip.
    now += 400;
    core->tick();
    EXPECT_EQ(core->statusText(), vst3::editor::tips[kAttack]);
    shownInput.focus = 4;
    shownPresets.browserOpen = true;
    EXPECT_EQ(core->statusText(),
              "Preset browser: Ctrl+F finds, arrows select, Enter loads, Ctrl+I imports, Ctrl+E exports.");
}

TEST_F(EditorCoreTest, GripDragRequestsEachNewWidthOnce)
{
    core->beginResize(2000, 1000);
    core->dragResize(1700, 1010); // 300 left, 10 down: horizontal wins, clamped to 840
    // Travel counts from the press at 2000, so this asks for 1120 - 350 = 770 and the next line
    // for 620. Both are clamped to 840, the width already requested, and send nothing.
    core->dragResize(1650, 1010);
    core->dragResize(1500, 1012);
    ASSERT_EQ(window.requests.size(), 1u);
    EXPECT_EQ(window.requests[0], std::make_pair(840, 510));

    core->dragResize(1900, 1000); // back to 1020
    core->endResize();
    core->dragResize(1950, 1000); // after the release: nothing
    ASSERT_EQ(window.requests.size(), 2u);
    // 100 pixels left of the press gives 1120 - 100 = 1020, and 1020 * 17 / 28 is 619.3, requested
    // as 619.
    EXPECT_EQ(window.requests[1], std::make_pair(1020, 619));
}

TEST_F(EditorCoreTest, GripVerticalTravelCountsInDesignProportion)
{
    core->setSize(840, 510);
    core->beginResize(100, 100);
    core->dragResize(110, 200); // 100 px down = 165 design-wide px (rounded), more than 10
    ASSERT_EQ(window.requests.size(), 1u);
    // 840 + 165 = 1005, and the height follows from that width: 1005 * 17 / 28 is 610.2, requested
    // as 610.
    EXPECT_EQ(window.requests[0], std::make_pair(1005, 610));
}

TEST_F(EditorCoreTest, GripWithoutAHostFrameAsksNothing)
{
    window.frame = false;
    core->beginResize(0, 0);
    // 920 would be a valid new width, so the absent frame alone holds the request back.
    core->dragResize(-200, 0);
    EXPECT_TRUE(window.requests.empty());
    core->resetSize();
    EXPECT_TRUE(window.requests.empty());
}

TEST_F(EditorCoreTest, GripBackToTheCurrentSizeAsksNothing)
{
    core->beginResize(0, 0);
    core->dragResize(50, 0); // clamped to 1120, the current width
    EXPECT_TRUE(window.requests.empty());
    core->setSize(840, 510);
    core->resetSize();
    ASSERT_EQ(window.requests.size(), 1u);
    EXPECT_EQ(window.requests[0], std::make_pair(1120, 680));
}

TEST_F(EditorCoreTest, PresetNameTurnsToEditedWhenTheHostChangesAValue)
{
    EXPECT_EQ(core->presetView().presetIndex, 0);
    EXPECT_EQ(core->nameFor(core->presetView().presetIndex), "DEFAULT");
    render();
    EXPECT_EQ(core->shownPreset(), 0);
    controller->setParamNormalized(kKnee, 0.25);
    // shownPreset follows the painted frame: the changed knee turns it to -1 once this frame is
    // painted, with no tick in between.
    render();
    EXPECT_EQ(core->shownPreset(), -1);
    EXPECT_EQ(core->nameFor(-1), "EDITED");
}

TEST_F(EditorCoreTest, WithdrawingInterestTellsThePollOnlyWhenAnnounced)
{
    // No tick has run, so no interest was announced and there is nothing to take back.
    core->withdrawInterest();
    EXPECT_TRUE(FakeTelemetry::calls.empty());
    core->tick();
    core->withdrawInterest();
    EXPECT_EQ(FakeTelemetry::calls, (std::vector<bool>{true, false}));
}

TEST(ValueText, DialTexts)
{
    using vst3::editor::valueText;
    // Key Low Cut shows the rounding to steps of 10 Hz: 0.0125 is 5 Hz and goes up to 10 Hz, while
    // 0.01 is 4 Hz and goes down to OFF. External Key changes over at 0.5, and a Mix of 37.5 shows
    // as 38%.
    const struct {
        int parameter;
        double value;
        const char* text;
    } cases[] = {
        {kThreshold, 1.0, "0.0 dB"},   {kThreshold, 0.775, "-18.0 dB"}, {kRatio, 0.5, "20.5:1"},
        {kRatio, 0.0, "1.0:1"},        {kAttack, 0.01, "10.0 ms"},      {kMix, 0.375, "38%"},
        {kMakeup, 0.5, "0.0 dB"},      {kExternalKey, 0.5, "EXT"},      {kExternalKey, 0.49, "INT"},
        {kKeyLowCut, 0.0125, "10 Hz"}, {kKeyLowCut, 0.01, "OFF"},       {kKeyLowCut, 1.0, "400 Hz"},
        {kStyle, 1.0, "LEVEL"},        {kStyle, 0.0, "CLEAN"},          {kRange, 0.75, "60.0 dB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueText(c.parameter, c.value), c.text) << c.parameter << " at " << c.value;
}

TEST(ValueText, IndependentOfTheProcessLocale)
{
    const char* german = nullptr;
    // The names differ between systems, and the first one that setlocale accepts is also the one
    // now in force. In that locale a decimal point would print as a comma.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252"})
        if (std::setlocale(LC_ALL, name) != nullptr) {
            german = name;
            break;
        }
    ASSERT_NE(german, nullptr) << "scripts/deps generates de_DE.UTF-8";
    EXPECT_EQ(vst3::editor::valueText(kThreshold, 0.775), "-18.0 dB");
    // The locale belongs to the whole process, so the tests that run after this one need it put
    // back.
    std::setlocale(LC_ALL, "C");
}

} // namespace
} // namespace olventra::testing
