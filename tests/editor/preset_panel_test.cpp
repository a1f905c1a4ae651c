// The preset panel driven as the editor's input routing drives it: a real controller and editor
// core, a recording parameter access, real bank files in a private data folder, the real file
// chooser replaced by a stub program, and frames rendered into images.
#include "editor/presets/preset_panel.h"

#include "editor/layout/layout.h"
#include "editor_fixture.h"
#include "frame_pixels.h"
#include "parameter_access_fake.h"
#include "platform/bank_lock_file.h"
#include "platform/posix/process_file_chooser.h"
#include "presets/bank_bytes.h"
#include "presets/bank_path.h"
#include "presets/factory_presets.h"
#include "presets/portable_file.h"
#include "presets/preset_status.h"
#include "public.sdk/source/common/memorystream.h"
#include "support/fake_file_chooser.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>
#include <utility>

namespace olventra::testing {
namespace {

using vst3::Key;
using vst3::KeyInput;
using vst3::testing::HostCall;

// The fake's recording, over the real controller so that the core paints what was applied.
class ControllerAccess : public vst3::testing::ParameterAccessFake
{
public:
    // The pointer is only borrowed, so the controller must outlive this object.
    explicit ControllerAccess(Steinberg::Vst::EditController* controller) : controller_(controller) {}

    // Reads the controller instead of the fake's own values: the controller may snap a value to
    // its steps, and automation never reaches the fake's copy.
    double getParamNormalized(int param) const override
    {
        return controller_->getParamNormalized(static_cast<Steinberg::Vst::ParamID>(param));
    }
    // The requested value is recorded before the controller can round it, so the call list shows
    // what the panel sent and getParamNormalized shows what came of it. The other edit calls are
    // only recorded.
    void setParamNormalized(int param, double value) override
    {
        ParameterAccessFake::setParamNormalized(param, value);
        controller_->setParamNormalized(static_cast<Steinberg::Vst::ParamID>(param), value);
    }
    // Host automation: a value moves behind the editor's back.
    void automation(int param, double value)
    {
        // Goes past the recording, so the call list stays free of moves the panel did not make and
        // the fake's own values keep the old number.
        controller_->setParamNormalized(static_cast<Steinberg::Vst::ParamID>(param), value);
    }

private:
    Steinberg::Vst::EditController* controller_;
};

// The window layer as the X view is: the real chooser process, whose pipe it watches (or, when
// a test says so, a chooser the test answers), and a clipboard the test answers.
class FakeServices : public vst3::PresetServices, private platform::DescriptorWatch
{
public:
    int clipboardRequests = 0;
    std::vector<int> watched;
    std::vector<int> unwatched;
    // The chooser reports its descriptors to this object through watch and unwatch. It is declared
    // after the two vectors and therefore destroyed before them, so they still exist for a call
    // made while it goes away.
    platform::ProcessFileChooser chooser{this};
    FakeFileChooser fakeChooser;
    bool useFakeChooser = false;

    // Holds one callback until the test answers. A second request before that answer replaces the
    // first one.
    void requestClipboardText(ClipboardText done) override
    {
        ++clipboardRequests;
        clipboardDone = std::move(done);
    }
    platform::FileChooser& fileChooser() override
    {
        // The two choosers are different types, so the cast gives the conditional expression their
        // common base to refer to.
        return useFakeChooser ? static_cast<platform::FileChooser&>(fakeChooser) : chooser;
    }
    // The vectors only grow, so an open watch shows as one more entry in watched than in
    // unwatched. This relies on each watch ending in exactly one unwatch.
    bool watching() const { return watched.size() > unwatched.size(); }

    // The clipboard's answer to the request waiting for it, if any.
    void answerClipboard(std::optional<std::u16string> text)
    {
        // The callback is taken out before it runs, so it runs at most once per request, and a
        // request made from inside it is kept for the next answer.
        if (const ClipboardText done = std::exchange(clipboardDone, nullptr))
            done(std::move(text));
    }

private:
    void watch(int fd) override { watched.push_back(fd); }
    void unwatch(int fd) override { unwatched.push_back(fd); }

    ClipboardText clipboardDone;
};

// Stands in for zenity: answers the path in STUB_ANSWER, or cancels without one.
constexpr const char* stubChooser = R"(#!/bin/sh
[ -n "$STUB_ANSWER" ] || exit 1
printf '%s\n' "$STUB_ANSWER"
)";

// Another process rewriting the bank: it holds the bank's lock file until told to let go.
class OtherProcessHoldsTheBank
{
public:
    // Returns only after the child has reported on the lock, so a test can act on a held bank at
    // once without sleeping. One pipe carries that report to the test, the other carries the
    // release to the child.
    OtherProcessHoldsTheBank()
    {
        if (::pipe(ready_) != 0 || ::pipe(release_) != 0)
            throw std::runtime_error("pipe failed");
        child_ = ::fork();
        if (child_ < 0)
            throw std::runtime_error("fork failed");
        if (child_ == 0) {
            std::error_code ignored;
            // The lock file lies in the bank's folder, which a test that has not saved anything
            // yet may not have.
            std::filesystem::create_directories(presets::bankFolder(), ignored);
            const platform::BankLockFile held(presets::bankLockPath());
            const char state = held.locked() ? 'y' : 'n';
            (void)!::write(ready_[1], &state, 1);
            // Blocks here with the lock object still alive, so the bank stays held until letGo
            // writes its byte.
            char go;
            (void)!::read(release_[0], &go, 1);
            ::_exit(0);
        }
        char state = 0;
        // A constructor cannot use the ASSERT macros, because they return from the function. The
        // failure is recorded and the test goes on.
        if (::read(ready_[0], &state, 1) != 1 || state != 'y')
            ADD_FAILURE() << "the other process did not get the lock";
    }
    // Releases the child first when the test has not done so, since the write needs the pipe to be
    // open.
    ~OtherProcessHoldsTheBank()
    {
        letGo();
        for (int fd : {ready_[0], ready_[1], release_[0], release_[1]})
            ::close(fd);
    }
    // A copy would close the same descriptors and wait for the same child a second time.
    OtherProcessHoldsTheBank(const OtherProcessHoldsTheBank&) = delete;
    OtherProcessHoldsTheBank& operator=(const OtherProcessHoldsTheBank&) = delete;

    // Waits for the child to exit after telling it to let go, so the bank is free when this
    // returns and the very next tick can take it. Calling it again does nothing, which lets a test
    // release early and leave the destructor to find nothing left to do.
    void letGo()
    {
        if (child_ <= 0)
            return;
        (void)!::write(release_[1], "x", 1);
        ::waitpid(child_, nullptr, 0);
        // Marks the child as reaped, so its process id is never waited for again.
        child_ = -1;
    }

private:
    int ready_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    pid_t child_ = -1;
};

// The tests expect a user preset with these values to be named in the header, so they must stay
// different from the factory presets' values.
constexpr Settings voxValues{0.6, 0.1, 0.2, 0.015, 0.011, 1, 0.5, 0.1, 0, 0, 0.225, 0};

// Stands in for the editor's input: the panel's requests land in the view the core shows.
class InputStandIn final : public vst3::PresetPanelHost
{
public:
    // Keeps a reference to the view the fixture shares with the core, so a focus the panel asks
    // for can be read back through core->inputView().
    explicit InputStandIn(vst3::InputView& view) : view_(view) {}
    void focusControl(int control) override { view_.focus = control; }
    void closeHelp() override { view_.helpOpen = false; }
    void closeMenuForPanel() override
    {
        view_.menuFor = -1;
        view_.numericMode = false;
    }

private:
    vst3::InputView& view_;
};

// Holds everything a panel needs but leaves making the panel to each test, because the bank must
// be written before the panel reads it. Time is the fixture's own clock: a test adds to now and
// calls tick, so waits of seconds pass at once. User presets start at id 17, after the factory
// presets.
class PresetPanelTest : public EditorCoreTest
{
protected:
    // The base comes first because the controller it makes is passed on here, and access comes
    // before history, which keeps using it.
    void SetUp() override
    {
        EditorCoreTest::SetUp();
        access = std::make_unique<ControllerAccess>(controller);
        history = std::make_unique<vst3::EditHistory>(*access, controller->slots);
        const std::filesystem::path stub = home.root() / "stub-chooser";
        // The stream is a temporary, so the script is written out and closed at the end of this
        // statement. Linux refuses to run a file that is still open for writing.
        std::ofstream(stub) << stubChooser;
        std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
        ::setenv("OLVENTRA_FILE_CHOOSER", stub.c_str(), 1);
        ::unsetenv("STUB_ANSWER");
    }

    // The panel uses the history and the core, and the history uses the access object, so they go
    // in that order and before the base takes down its part.
    void TearDown() override
    {
        panel.reset();
        history.reset();
        ::unsetenv("OLVENTRA_FILE_CHOOSER");
        ::unsetenv("STUB_ANSWER");
        EditorCoreTest::TearDown();
    }

    // The panel loads the bank as it is at this moment. A test that wants user presets in the list
    // calls writeBank first, and a test that switches banks makes a new panel.
    void makePanel() { panel = std::make_unique<vst3::PresetPanel>(*core, *history, services, inputStandIn); }

    // Replaces the whole bank without involving the panel, so calling it after makePanel acts like
    // a save from another process: the panel still shows its old list.
    void writeBank(const std::vector<NamedValues>& rows) { writeFileBytes(home.bankFile(4), version4Bank(rows)); }

    // Typed as X delivers it: a character per key, Shift+Space for a space.
    void type(std::u16string_view text)
    {
        // Each key must be reported as handled, even one that adds nothing because the name is
        // full. Space needs Shift because the panel leaves a plain Space to the host.
        for (char16_t unit : text) {
            if (unit == u' ')
                EXPECT_TRUE(panel->keyDown(KeyInput{Key::space, true}, U' '));
            else
                EXPECT_TRUE(panel->keyDown(KeyInput{}, unit));
        }
    }

    // The editor's run loop while a chooser is open: the 33 ms timer ticks the panel, and the
    // watched descriptor is handed over when the host reports it. Some hosts report only data,
    // never a pipe that merely closed.
    void runChooser(bool hostReportsHangUp = true)
    {
        // A failed ASSERT returns from this helper only, and the calling test carries on.
        ASSERT_TRUE(panel->fileActionBusy());
        // Measured in real time, because a real process has to run and exit. The clock in now is
        // advanced separately, for the panel.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (panel->fileActionBusy() && std::chrono::steady_clock::now() < deadline) {
            // Without an open watch the descriptor is -1, which poll ignores, so the call simply
            // waits out the 33 ms of one timer tick.
            pollfd watch{services.watching() ? services.watched.back() : -1, POLLIN, 0};
            // With hostReportsHangUp false, a wake-up without data is not passed on. A closed pipe
            // makes poll return at once each time, so the branch below sleeps for the tick instead
            // of spinning.
            const bool reported = ::poll(&watch, 1, 33) > 0 && (hostReportsHangUp || (watch.revents & POLLIN));
            if (reported)
                services.chooser.poll();
            else if (watch.revents != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(33));
            now += 33;
            // Polled on each tick as well as on a report. For a host that never reports a closed
            // pipe, this call is the one that notices the end of a cancelled chooser.
            services.chooser.poll();
            panel->tick();
        }
        EXPECT_FALSE(panel->fileActionBusy()) << "the chooser never finished";
        // The panel being done is not enough: the descriptor must also have been handed back, or
        // the host would go on watching a closed one.
        EXPECT_FALSE(services.watching());
    }

    // A point on a header control.
    static float controlX(int control)
    {
        // Scans along y 30 with the editor's own hit test, so the tests follow the layout when a
        // control moves. The result is the first whole x inside the control.
        for (float x = 0; x < 1120; x += 1)
            if (vst3::editor::hit(x, 30, false) == control)
                return x;
        // The ASSERT macros work only in functions returning void, so this records the failure and
        // returns a coordinate anyway.
        ADD_FAILURE() << "no control " << control;
        return 0;
    }

    // Declared ahead of the history, services and panel, so it is destroyed after them and its
    // folder is still there when they go.
    TemporaryDataHome home;
    std::unique_ptr<ControllerAccess> access;
    std::unique_ptr<vst3::EditHistory> history;
    FakeServices services;
    InputStandIn inputStandIn{shownInput};
    // Empty until makePanel. It is declared last because it refers to the members above it.
    std::unique_ptr<vst3::PresetPanel> panel;
};

// Both the preset's id and its index in factoryPresets, since the factory presets take the first
// ids.
constexpr int kickKeyDucking = 14;

TEST_F(PresetPanelTest, FactoryPresetIsOneUndoStepWithOneGesturePerChangedParameter)
{
    makePanel();
    EXPECT_EQ(core->presetView().presetIndex, 0) << "a new editor on the defaults shows DEFAULT";
    panel->browse();
    ASSERT_TRUE(core->presetView().browserOpen);

    panel->applyPreset(kickKeyDucking);
    const Settings& kick = presets::factoryPresets[kickKeyDucking].values;
    // The expected calls are built in ascending parameter order, with a begin, set, perform and
    // end for each value that differs from the defaults. Three changed values would give twelve
    // calls.
    std::vector<HostCall> expected;
    for (int p = 0; p < parameterCount; ++p)
        if (kick[static_cast<std::size_t>(p)] != defaultSettings[static_cast<std::size_t>(p)])
            for (const HostCall& call : vst3::testing::gestureCalls(p, kick[static_cast<std::size_t>(p)]))
                expected.push_back(call);
    // Comparing the whole list also rules out a gesture for an unchanged parameter, a different
    // order and a setDirty call.
    EXPECT_EQ(access->calls, expected);
    EXPECT_TRUE(access->gesturesBalanced());
    ASSERT_EQ(history->undoStack().size(), 1u);
    EXPECT_EQ(history->undoStack().front().before, defaultSettings);
    EXPECT_EQ(history->undoStack().front().after, kick);

    EXPECT_EQ(core->nameFor(core->presetView().presetIndex), "Kick Key Ducking") << "the header names it";
    EXPECT_EQ(core->status(), "Route kick to External Key; aim for 4\u20138 dB GR.");
    EXPECT_FALSE(core->presetView().browserOpen);
    render();
    // The paint compares the controller's values with the preset's, so a value that was not
    // applied would show up here as EDITED.
    EXPECT_EQ(core->shownPreset(), kickKeyDucking) << "a paint keeps it";

    // Cleared so that the checks below see only the calls made from here on.
    access->calls.clear();
    panel->applyPreset(kickKeyDucking);
    EXPECT_TRUE(access->calls.empty()) << "the preset in effect costs the host nothing";
    EXPECT_EQ(history->undoStack().size(), 1u);

    panel->applyPreset(-1);
    // With no user presets the list ends at id 16, so 17 is the first id past it.
    panel->applyPreset(17);
    EXPECT_TRUE(access->calls.empty()) << "ids outside the list are ignored";
}

TEST_F(PresetPanelTest, PreviousAndNextWalkFactoryThenUserPresets)
{
    writeBank({{voxValues, u"Vox A"}});
    makePanel();
    // One user preset makes 18 entries. Going back from 0 wraps to 17, and going on from 17 wraps
    // to 0.
    panel->previous();
    EXPECT_EQ(core->presetView().presetIndex, 17) << "from DEFAULT back to the last user preset";
    EXPECT_EQ(core->nameFor(core->presetView().presetIndex), "Vox A");
    panel->next();
    EXPECT_EQ(core->presetView().presetIndex, 0) << "wraps around";

    access->automation(kThreshold, 0.3);
    panel->forgetPreset(); // an edit made elsewhere in the editor
    // EDITED is index -1, so simply adding one would land on DEFAULT. The step from EDITED is a
    // case of its own.
    panel->next();
    EXPECT_EQ(core->presetView().presetIndex, presets::startHerePresetId) << "from EDITED to Start Here";
}

// Automation that moves a value between two paints: the header actions still start from "EDITED".
TEST_F(PresetPanelTest, HeaderActionsSeeAutomationThatNoPaintHasShownYet)
{
    makePanel();
    panel->applyPreset(3);
    // Far enough from the preset to count as an edit. No render or check follows, so next has to
    // compare the values itself before it decides where to start.
    access->automation(kThreshold, access->getParamNormalized(kThreshold) + 1e-6);
    panel->next();
    EXPECT_EQ(panel->presetIndex(), presets::startHerePresetId) << "next from EDITED is Start Here, not preset 4";

    // The same for browse: without a fresh comparison the highlight would be on preset 3 instead
    // of 0.
    panel->applyPreset(3);
    access->automation(kThreshold, access->getParamNormalized(kThreshold) + 1e-6);
    panel->browse();
    EXPECT_EQ(core->presetView().browserHighlight, 0) << "EDITED opens the browser on DEFAULT";
}

TEST_F(PresetPanelTest, AutomationTurnsTheHeaderToEdited)
{
    makePanel();
    panel->applyPreset(3);
    // Tiny differences must not cost a preset its name: 1e-13 is let through, while the 1e-6 below
    // is an edit.
    access->automation(kThreshold, access->getParamNormalized(kThreshold) + 1e-13);
    panel->check();
    EXPECT_EQ(core->presetView().presetIndex, 3) << "below the tolerance";
    access->automation(kThreshold, access->getParamNormalized(kThreshold) + 1e-6);
    // The core notices the change while painting, before the panel has looked. The check
    // afterwards brings the panel's own index to the same answer.
    render();
    EXPECT_EQ(core->shownPreset(), -1) << "the paint notices";
    panel->check();
    EXPECT_EQ(panel->presetIndex(), -1) << "and so does the panel";
    EXPECT_EQ(core->nameFor(core->presetView().presetIndex), "EDITED");

    panel->applyPreset(5);
    panel->forgetPreset(); // a dial edit elsewhere in the editor
    EXPECT_EQ(panel->presetIndex(), -1);
    panel->browse();
    EXPECT_EQ(core->presetView().presetIndex, -1) << "the panel does not bring it back";
    EXPECT_EQ(core->presetView().browserHighlight, 0) << "EDITED opens the browser on DEFAULT";
}

// Hosts such as Ardour keep parameter values in single precision: a project saved on a preset
// hands the processor's state back with every value rounded to a float. The editor opened on it
// names the preset, and its header keeps the name.
TEST_F(PresetPanelTest, StateRoundedToSinglePrecisionOpensWithThePresetsName)
{
    writeBank({{voxValues, u"Vox A"}});
    // Each value goes through float and back to double, which is what the processor gets from a
    // host that stores floats.
    const auto rounded = [](Settings values) {
        for (double& value : values)
            value = static_cast<float>(value);
        return values;
    };
    Settings stepAway = rounded(presets::startHereSettings);
    // Moves one value to the next float up, the smallest change such a host can store. It must
    // already read as EDITED, so rounding is forgiven but a real step is not.
    stepAway[kRatio] = std::nextafter(static_cast<float>(stepAway[kRatio]), 1.0f);
    const struct {
        Settings state;
        const char* name;
    } cases[] = {
        {rounded(presets::startHereSettings), "Start Here"},
        {rounded(presets::factoryPresets[9].values), "Parallel Drums"},
        {rounded(voxValues), "Vox A"},
        {rounded(defaultSettings), "DEFAULT"},
        {stepAway, "EDITED"},
    };
    for (const auto& c : cases) {
        // A component state written by hand: four tag bytes, then the parameter values as doubles
        // in parameter order.
        Bytes bytes{'O', 'L', 'V', '3'};
        for (const double value : c.state)
            appendDouble(bytes, value);
        Steinberg::MemoryStream stream;
        stream.write(bytes.data(), static_cast<Steinberg::int32>(bytes.size()), nullptr);
        // Writing leaves the position at the end of the stream, so without going back the
        // controller would find nothing to read.
        stream.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
        ASSERT_EQ(controller->setComponentState(&stream), Steinberg::kResultOk);
        // The panel refers to the core, and makeCore replaces that core, so the old panel has to
        // go first. The new pair then opens on the state just loaded, as a reopened editor does.
        panel.reset();
        makeCore();
        makePanel();
        EXPECT_EQ(core->nameFor(core->presetView().presetIndex), c.name) << "on opening";
        render();
        // Opening and checking after a paint both decide the name, so it is tested after each of
        // them.
        panel->check();
        EXPECT_EQ(core->nameFor(core->presetView().presetIndex), c.name) << "after a paint";
    }
}

// The controller turns 0.2312 into 0.225 and 0.5 into 1.0. That is much further off than the
// tolerance, so a plain comparison with the values in the bank would show EDITED right after
// applying.
TEST_F(PresetPanelTest, OffGridUserPresetKeepsItsNameAfterApplying)
{
    Settings offGrid = voxValues;
    offGrid[kKeyLowCut] = 0.2312;
    offGrid[kStyle] = 0.5;
    writeBank({{offGrid, u"Off Grid"}});
    makePanel();
    panel->applyPreset(17);
    EXPECT_EQ(access->getParamNormalized(kKeyLowCut), 0.225);
    EXPECT_EQ(access->getParamNormalized(kStyle), 1.0);
    render();
    panel->check();
    EXPECT_EQ(core->presetView().presetIndex, 17);
    EXPECT_EQ(core->nameFor(core->presetView().presetIndex), "Off Grid");
}

TEST_F(PresetPanelTest, SavingATypedNameListsItAndWritesTheBank)
{
    makePanel();
    // Saving stores the values in effect, so applying Start Here first fixes the row expected in
    // the bank below.
    panel->applyPreset(presets::startHerePresetId);
    panel->save();
    ASSERT_TRUE(core->presetView().saveOpen);
    EXPECT_TRUE(core->status().empty());
    type(u"Vox");
    type(u" ");
    type(u"A");
    EXPECT_EQ(core->presetView().saveName, "Vox A");
    panel->confirmSave();

    EXPECT_FALSE(core->presetView().saveOpen);
    EXPECT_EQ(core->status(), presets::status::saved);
    EXPECT_EQ(core->presetView().userNames, std::vector<std::string>{"Vox A"});
    EXPECT_EQ(core->presetView().presetIndex, 17);
    // The file is compared byte for byte, so extra rows, other values or a changed layout would
    // all fail.
    EXPECT_EQ(readFileBytes(home.bankFile(4)),
              version4Bank({{presets::factoryPresets[presets::startHerePresetId].values, u"Vox A"}}));

    panel->browse();
    EXPECT_EQ(core->presetView().results.back(), 17);
    EXPECT_EQ(core->presetView().browserHighlight, 17) << "the browser opens on the current preset";

    // Blank keeps numbering; the same name again is refused and the dialog stays open.
    panel->browse();
    // The browse call above closed the browser again, so the dialog opens from the plain header.
    panel->save();
    panel->confirmSave();
    EXPECT_EQ(core->presetView().userNames.back(), "USER 002");
    panel->save();
    // Differs from "Vox A" only in case, and that already counts as the same name. The typed text
    // is kept so the user can change it.
    type(u"vox a");
    panel->confirmSave();
    EXPECT_TRUE(core->presetView().saveOpen);
    EXPECT_EQ(core->status(), presets::status::nameInUse);
    EXPECT_EQ(core->presetView().saveName, "vox a");
}

// The dialog keeps the keyboard and the presses on its own panel to itself. A press elsewhere
// closes it and returns false, so the editor still handles the control that was hit.
TEST_F(PresetPanelTest, DialogKeysAndPresses)
{
    makePanel();
    // Control 0 is Save and control 3 is Next, found by position so the presses below go through
    // the real layout.
    const float saveX = controlX(0);
    const float nextX = controlX(3);

    panel->save();
    type(std::u16string(40, u'x'));
    EXPECT_EQ(core->presetView().saveName.size(), 32u) << "a 33rd character is ignored";
    EXPECT_TRUE(panel->keyDown(KeyInput{Key::backspace}, 0));
    EXPECT_EQ(core->presetView().saveName.size(), 31u);
    // Tab moves the focus to Cancel, which changes what confirmSave does: it acts on the focused
    // button, so here it closes without saving.
    EXPECT_TRUE(panel->keyDown(KeyInput{Key::tab}, 0));
    EXPECT_TRUE(core->presetView().cancelFocused);
    EXPECT_TRUE(panel->keyDown(KeyInput{Key::down}, 0)) << "every key is swallowed";
    panel->confirmSave();
    EXPECT_FALSE(core->presetView().saveOpen) << "Enter on Cancel closes without saving";
    EXPECT_EQ(core->presetView().userNames.size(), 0u);

    panel->save();
    panel->hover(1000, 150);
    EXPECT_TRUE(core->presetView().cancelHovered);
    panel->hover(800, 150);
    EXPECT_FALSE(core->presetView().cancelHovered);
    EXPECT_TRUE(panel->press(800, 100, false)) << "a press inside the panel stays with it";
    EXPECT_TRUE(core->presetView().saveOpen);
    EXPECT_FALSE(panel->press(nextX, 30, false)) << "another header control goes on to the editor";
    EXPECT_FALSE(core->presetView().saveOpen);

    panel->save();
    type(u"Keys");
    EXPECT_TRUE(panel->press(saveX, 30, true)) << "the Save control saves";
    EXPECT_EQ(core->presetView().userNames, std::vector<std::string>{"Keys"});

    panel->save();
    EXPECT_TRUE(panel->press(1000, 150, false));
    EXPECT_FALSE(core->presetView().saveOpen) << "Cancel";
    panel->save();
    EXPECT_FALSE(panel->press(300, 400, false));
    EXPECT_FALSE(core->presetView().saveOpen) << "a press elsewhere cancels";
}

// The clipboard answers later than the key press, so paste only sends a request and the name
// changes when the answer comes. A refused paste changes nothing except the status line.
TEST_F(PresetPanelTest, PasteAcceptedRefusedAndLate)
{
    makePanel();
    panel->save();
    type(u"Vox");
    EXPECT_TRUE(panel->paste());
    EXPECT_EQ(services.clipboardRequests, 1);
    services.answerClipboard(u" Lead");
    EXPECT_EQ(core->presetView().saveName, "Vox Lead");
    EXPECT_TRUE(core->status().empty());

    // A missing text counts as too long. The 30 letters are refused because "Vox Lead" already has
    // 8 characters and 38 is over 32; nothing is cut to fit. A line break makes the text invalid.
    const struct {
        std::optional<std::u16string> text;
        std::string_view status;
    } refusals[] = {
        {std::nullopt, presets::status::pasteTooLong},
        {std::u16string(30, u'y'), presets::status::pasteTooLong},
        {u"two\nlines", presets::status::pasteInvalid},
    };
    for (const auto& refusal : refusals) {
        panel->paste();
        services.answerClipboard(refusal.text);
        EXPECT_EQ(core->status(), refusal.status);
        EXPECT_EQ(core->presetView().saveName, "Vox Lead") << "unchanged";
    }

    services.answerClipboard(u"Unasked");
    EXPECT_EQ(core->presetView().saveName, "Vox Lead") << "an answer nobody asked for";

    // The request belongs to the dialog that made it. The dialog opened afterwards looks the same,
    // so without that tie the old answer would be typed into the new name.
    panel->paste();
    panel->cancelSave();
    panel->save();
    services.answerClipboard(u"Late");
    EXPECT_EQ(core->presetView().saveName, "") << "an answer that arrives after the dialog closed is dropped";
    panel->cancelSave();
    EXPECT_FALSE(panel->paste()) << "no dialog, nothing to paste into";
}

TEST_F(PresetPanelTest, BrowserSearchMovesRowsAndWheel)
{
    writeBank({{voxValues, u"Bass Vox"}});
    makePanel();
    EXPECT_TRUE(panel->find());
    ASSERT_TRUE(core->presetView().browserOpen);
    EXPECT_TRUE(core->presetView().searchFocused);
    // Control 4 is Browse, which has the focus while its browser is open.
    EXPECT_EQ(core->inputView().focus, 4);
    type(u"BASS");
    EXPECT_EQ(core->presetView().query, "BASS");
    // The user preset "Bass Vox" is id 17 and joins the factory matches, so End goes to 17 and Up
    // from there to 16.
    EXPECT_EQ(core->presetView().results, (std::vector<std::int32_t>{5, 6, 16, 17}));
    EXPECT_TRUE(panel->keyDown(KeyInput{Key::end}, 0));
    EXPECT_EQ(core->presetView().browserHighlight, 17);
    EXPECT_TRUE(panel->keyDown(KeyInput{Key::up}, 0));
    EXPECT_EQ(core->presetView().browserHighlight, 16);
    EXPECT_FALSE(panel->keyDown(KeyInput{Key::up, false, true}, 0)) << "Ctrl+Up is not the browser's";
    EXPECT_FALSE(panel->keyDown(KeyInput{Key::space}, U' ')) << "a plain Space belongs to the host";

    panel->leaveSearch();
    EXPECT_FALSE(core->presetView().searchFocused);
    // Leaving the search drops the query, so all 18 presets are listed again.
    EXPECT_EQ(core->presetView().results.size(), 18u);
    // The wheel is reported as handled even when the list cannot move further. With 18 rows and 8
    // visible the scroll stops at 18 - 8 = 10.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(panel->wheel(900, 200, true));
    EXPECT_EQ(core->presetView().browserScroll, 10) << "clamped to the last full page";
    EXPECT_FALSE(panel->wheel(100, 200, true)) << "not over the panel";

    // Row 0 now shows id 10.
    EXPECT_TRUE(panel->press(900, 100, false));
    EXPECT_EQ(core->presetView().presetIndex, 10);
    EXPECT_FALSE(core->presetView().browserOpen) << "applying closes the browser";

    // The browser opens on the preset in effect, 10, so one step down and Enter applies 11.
    panel->browse();
    EXPECT_TRUE(panel->keyDown(KeyInput{Key::down}, 0));
    EXPECT_TRUE(panel->keyDown(KeyInput{Key::enter}, 0));
    EXPECT_EQ(core->presetView().presetIndex, 11);

    panel->browse();
    // The press is passed on with the browser still open. Closing it here would make the editor's
    // own toggle open it again.
    EXPECT_FALSE(panel->press(controlX(4), 30, false)) << "a press on Browse toggles it itself";
    EXPECT_TRUE(core->presetView().browserOpen);
    EXPECT_EQ(core->inputView().focus, -1);
    EXPECT_FALSE(panel->press(300, 400, false));
    EXPECT_FALSE(core->presetView().browserOpen) << "a press elsewhere closes it";
}

TEST_F(PresetPanelTest, ExportThenImportThroughTheChooser)
{
    writeBank({{voxValues, u"Vox A"}});
    makePanel();
    panel->browse();
    EXPECT_FALSE(panel->exportHighlighted()) << "DEFAULT is highlighted: a factory preset";
    EXPECT_TRUE(services.watched.empty());

    // The last row is the user preset, id 17. Only a user preset can be exported, so the call
    // above had to be refused.
    EXPECT_TRUE(panel->keyDown(KeyInput{Key::end}, 0));
    // The chosen path has no extension, and the export is expected to add ".opreset" to it.
    const std::filesystem::path file = home.root() / "vox";
    ::setenv("STUB_ANSWER", file.c_str(), 1);
    EXPECT_TRUE(panel->exportHighlighted());
    EXPECT_FALSE(panel->importFile()) << "one chooser at a time";
    runChooser();
    EXPECT_EQ(core->status(), presets::status::exported);
    const Bytes exported = readFileBytes(home.root() / "vox.opreset");
    EXPECT_EQ(exported.size(), 116u);

    // Another user's bank imports it through the Import row.
    TemporaryDataHome other;
    // The new data folder is in place before the panel is made again, so this panel starts with an
    // empty bank. The exported file stays in the first folder.
    panel.reset();
    makePanel();
    panel->browse();
    ::setenv("STUB_ANSWER", (home.root() / "vox.opreset").c_str(), 1);
    // The list is longer than eight rows, so Import starts at 92 + 256 = 348 and this is five
    // pixels into it.
    const float importRow = 92 + 32 * 8 + 5; // under eight rows
    // The last argument marks the second press of a double-click, which must not open another
    // chooser after the first press did.
    EXPECT_TRUE(panel->press(900, importRow, false, true));
    EXPECT_FALSE(services.watching()) << "a double-click's second press starts no chooser";
    EXPECT_TRUE(panel->press(900, importRow, false));
    runChooser();
    EXPECT_EQ(core->status(), presets::status::imported);
    EXPECT_EQ(core->presetView().userNames, std::vector<std::string>{"Vox A"});
    EXPECT_EQ(core->presetView().browserHighlight, 17) << "the new row is highlighted";
    EXPECT_EQ(core->presetView().presetIndex, 0) << "importing applies nothing";
    EXPECT_EQ(readFileBytes(other.bankFile(4)), version4Bank({{voxValues, u"Vox A"}}));

    // The same file again: the name is in use, nothing changes.
    EXPECT_TRUE(panel->importFile());
    // The stub still answers with the same path, so this import meets the name it added a moment
    // ago.
    runChooser();
    EXPECT_EQ(core->status(), presets::status::nameInUse);
    EXPECT_EQ(core->presetView().userNames.size(), 1u);

    // A file that is not a preset.
    const std::filesystem::path junk = home.root() / "junk.opreset";
    // Four bytes cannot hold a preset, so the content decides here even though the extension is
    // right.
    writeFileBytes(junk, Bytes{'n', 'o', 'p', 'e'});
    ::setenv("STUB_ANSWER", junk.c_str(), 1);
    EXPECT_TRUE(panel->importFile());
    runChooser();
    EXPECT_EQ(core->status(), presets::status::invalidFile);
}

TEST_F(PresetPanelTest, CancelledOrAbandonedChooser)
{
    makePanel();
    panel->browse();
    core->setStatus("old");
    EXPECT_TRUE(panel->importFile());
    EXPECT_TRUE(core->status().empty()) << "cleared when the chooser opens";
    // STUB_ANSWER is not set, so the stub exits with 1 and prints nothing, which is how a cancel
    // looks.
    runChooser();
    EXPECT_TRUE(core->status().empty()) << "a cancel shows nothing";
    EXPECT_EQ(core->inputView().focus, 4);

    // A chooser that never answers, abandoned by a closing editor.
    const std::filesystem::path slow = home.root() / "slow-chooser";
    // With exec the shell becomes the sleep, so ending the chooser's process ends the sleep too
    // and leaves no child holding the pipe.
    std::ofstream(slow) << "#!/bin/sh\nexec sleep 30\n";
    std::filesystem::permissions(slow, std::filesystem::perms::owner_all);
    ::setenv("OLVENTRA_FILE_CHOOSER", slow.c_str(), 1);
    panel->focusLost();
    EXPECT_TRUE(panel->importFile());
    panel->focusLost();
    EXPECT_TRUE(services.watching()) << "losing the focus to the chooser's window keeps it";
    const auto started = std::chrono::steady_clock::now();
    panel->close();
    EXPECT_FALSE(services.watching());
    // The script would run for 30 seconds, so finishing within 5 shows that close does not wait
    // for it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "killed, not waited for";
}

// The panel through the chooser interface alone, answered by the test: each chooser that opens
// ends in exactly one outcome on the status line, and none arrives after the editor closed.
TEST_F(PresetPanelTest, EachChooserAnswerEndsOneFileActionAndNoneArrivesAfterClose)
{
    // Set before the panel is made, so the panel never sees the real chooser.
    services.useFakeChooser = true;
    FakeFileChooser& chooser = services.fakeChooser;
    const std::filesystem::path file = home.root() / "vox.opreset";
    writeFileBytes(file, *presets::portableFileImage(voxValues, u"Vox A"));
    makePanel();
    panel->browse();

    struct Case {
        const char* what;
        platform::ChooserResult result;
        std::string path;
        std::string_view status;
    };
    const Case cases[] = {
        {"cancel", platform::ChooserResult::cancelled, "", ""},
        {"failure", platform::ChooserResult::failed, "", presets::status::pickerFailed},
        {"answer", platform::ChooserResult::chosen, file.string(), presets::status::imported},
    };
    // The successful answer comes last, so the single name found after the loop also shows that
    // the cancel and the failure imported nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core->setStatus("old");
        // Moved away from Browse on purpose: the focus check at the end then proves that the panel
        // brought it back.
        shownInput.focus = -1;
        EXPECT_TRUE(panel->importFile());
        ASSERT_TRUE(chooser.running());
        EXPECT_EQ(chooser.requests.back().mode, platform::ChooserMode::openFile);
        EXPECT_EQ(chooser.requests.back().title, presets::chooser_title::importPreset);
        EXPECT_TRUE(core->status().empty()) << "cleared when the chooser opens";
        EXPECT_TRUE(panel->fileActionBusy());
        chooser.answer(c.result, c.path);
        EXPECT_FALSE(panel->fileActionBusy());
        EXPECT_EQ(core->status(), c.status);
        EXPECT_EQ(core->inputView().focus, vst3::editor::browseCell) << "back to the browser";
    }
    EXPECT_EQ(core->presetView().userNames, std::vector<std::string>{"Vox A"});

    // No chooser can open: the failure shows at once and nothing waits.
    chooser.opens = false;
    // Still returns true, because the command was handled. The failure shows on the status line
    // instead.
    EXPECT_TRUE(panel->importFile());
    EXPECT_EQ(core->status(), presets::status::pickerFailed);
    EXPECT_FALSE(panel->fileActionBusy());
    chooser.opens = true;

    // Closing the editor cancels the open chooser; its answer never arrives.
    EXPECT_TRUE(panel->keyDown(KeyInput{Key::end}, 0));
    EXPECT_TRUE(panel->exportHighlighted());
    EXPECT_EQ(chooser.requests.back().mode, platform::ChooserMode::saveFile);
    // Set after the export cleared the line, so anything the late answer wrote there would be
    // noticed.
    core->setStatus("kept");
    panel->close();
    EXPECT_EQ(chooser.cancels, 1);
    EXPECT_FALSE(chooser.running());
    // The chooser was cancelled, so this answer has to reach nobody: the status stays and no file
    // is written.
    chooser.answer(platform::ChooserResult::chosen, (home.root() / "late").string());
    EXPECT_EQ(core->status(), "kept");
    EXPECT_FALSE(std::filesystem::exists(home.root() / "late.opreset"));

    // So does destroying the panel.
    if (!panel->browserOpen())
        panel->browse();
    EXPECT_TRUE(panel->importFile());
    panel.reset();
    // One cancel came from close and one from the destructor, so destroying a panel with an open
    // chooser needs no call to close before it.
    EXPECT_EQ(chooser.cancels, 2);
    EXPECT_FALSE(chooser.running());
}

TEST_F(PresetPanelTest, ChooserAnswerArrivesWhenTheHostNeverReportsAClosedPipe)
{
    makePanel();
    panel->browse();
    // A cancel closes the pipe without a byte: such a host never calls back.
    EXPECT_TRUE(panel->importFile());
    // The pipe closes without data and is never reported, so only the polling on the timer ticks
    // can end this action.
    runChooser(false);
    EXPECT_TRUE(core->status().empty());

    // Ctrl+I works again, and an answer arrives the same way.
    const std::filesystem::path file = home.root() / "vox.opreset";
    writeFileBytes(file, *presets::portableFileImage(voxValues, u"Vox A"));
    ::setenv("STUB_ANSWER", file.c_str(), 1);
    EXPECT_TRUE(panel->importFile());
    // Here the pipe does carry a path, so the data may be reported, but its closing is not. The
    // import must still finish and free the panel.
    runChooser(false);
    EXPECT_EQ(core->status(), presets::status::imported);
    EXPECT_EQ(core->presetView().userNames, std::vector<std::string>{"Vox A"});
}

// While another process rewrites the bank, Enter returns at once; the save is tried again on the
// timer ticks and ends as it would have: saved once the bank is free, "could not be saved" after
// two seconds of waiting, nothing at all when the dialog was closed meanwhile.
TEST_F(PresetPanelTest, SaveRetriesOnTheTimerWhileAnotherProcessHoldsTheBank)
{
    makePanel();
    {
        // The scope ends the other process before the second half starts a new one.
        OtherProcessHoldsTheBank other;
        panel->save();
        type(u"Vox");
        panel->confirmSave();
        EXPECT_TRUE(core->presetView().saveOpen);
        EXPECT_TRUE(core->status().empty()) << "no outcome while the bank is held";
        // A second Enter during the wait must not queue another save. The bank compared at the end
        // of this block may hold one row only.
        panel->confirmSave();
        // Ten ticks make 330 ms, well inside the two seconds, so the save must still be waiting
        // without any message.
        for (int i = 0; i < 10; ++i) {
            now += 33;
            panel->tick();
        }
        EXPECT_TRUE(core->status().empty());
        EXPECT_FALSE(std::filesystem::exists(home.bankFile(4)));
        other.letGo();
        now += 33;
        panel->tick();
        EXPECT_EQ(core->status(), presets::status::saved);
        EXPECT_FALSE(core->presetView().saveOpen);
        // The values expected are those in effect, since no preset was applied in this test.
        EXPECT_EQ(readFileBytes(home.bankFile(4)), version4Bank({{history->current(), u"Vox"}})) << "saved once";
    }
    {
        OtherProcessHoldsTheBank other;
        panel->save();
        type(u"Held");
        panel->confirmSave();
        // 1990 ms is just inside the limit, and the 20 ms added below bring the wait to 2010 ms,
        // just past it. After that the dialog stays open with its name, ready for another try.
        now += 1990;
        panel->tick();
        EXPECT_TRUE(core->status().empty()) << "still within two seconds";
        now += 20;
        panel->tick();
        EXPECT_EQ(core->status(), presets::status::notSaved);
        EXPECT_TRUE(core->presetView().saveOpen);
        EXPECT_EQ(core->presetView().saveName, "Held");

        // Starts the wait again and then closes the dialog. Once the bank is free the tick must
        // not carry out the abandoned save.
        panel->confirmSave();
        panel->cancelSave();
        other.letGo();
        now += 33;
        panel->tick();
        EXPECT_TRUE(core->status().empty());
        EXPECT_EQ(core->presetView().userNames, std::vector<std::string>{"Vox"}) << "a closed dialog saves nothing";
    }
}

TEST_F(PresetPanelTest, ImportRetriesOnTheTimerWhileAnotherProcessHoldsTheBank)
{
    makePanel();
    panel->browse();
    const std::filesystem::path file = home.root() / "vox.opreset";
    writeFileBytes(file, *presets::portableFileImage(voxValues, u"Vox A"));
    ::setenv("STUB_ANSWER", file.c_str(), 1);
    OtherProcessHoldsTheBank other;
    EXPECT_TRUE(panel->importFile());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits for the chooser alone, by its watch. runChooser would not do, as it waits for the
    // whole action, which cannot end while the bank is held. The panel's clock stands still here,
    // so a slow script uses up none of the panel's waiting time.
    while (services.watching() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        services.chooser.poll();
        panel->tick();
    }
    EXPECT_TRUE(panel->fileActionBusy()) << "the chosen file waits for the bank";
    EXPECT_TRUE(core->status().empty());
    EXPECT_FALSE(panel->importFile()) << "one import at a time";
    other.letGo();
    // One tick after the release is enough: the file chosen earlier is imported without asking the
    // user again.
    now += 33;
    panel->tick();
    EXPECT_FALSE(panel->fileActionBusy());
    EXPECT_EQ(core->status(), presets::status::imported);
    EXPECT_EQ(readFileBytes(home.bankFile(4)), version4Bank({{voxValues, u"Vox A"}}));
}

TEST_F(PresetPanelTest, FifoInPlaceOfTheBank)
{
    std::filesystem::create_directories(home.bankFolder());
    // Opening a FIFO for reading normally blocks until someone opens it for writing, so a plain
    // read of the bank would hang the editor. The alarm below ends the test process if that
    // happens.
    ASSERT_EQ(::mkfifo(home.bankFile(4).c_str(), 0600), 0);
    ::alarm(20); // a hang fails the test instead of stalling the run
    makePanel();
    EXPECT_EQ(core->presetView().presets.size(), 17u) << "the editor opens with the factory presets";
    panel->save();
    type(u"Vox");
    panel->confirmSave();
    ::alarm(0);
    EXPECT_EQ(core->status(), presets::status::storageUnavailableOrFull);
    EXPECT_TRUE(core->presetView().saveOpen);
    // The refused save must leave what it found alone and not put a regular file in its place.
    EXPECT_TRUE(std::filesystem::is_fifo(home.bankFile(4)));
}

TEST_F(PresetPanelTest, ReloadThatShrinksTheListForgetsIdsPastIt)
{
    writeBank({{voxValues, u"First"}, {distinctSettings(2), u"Second"}});
    makePanel();
    // Id 18 is the second user preset and the last entry. It becomes both the current preset and
    // the highlighted one, so both can be left dangling.
    panel->applyPreset(18);
    panel->browse();
    ASSERT_EQ(core->presetView().browserHighlight, 18);
    ASSERT_EQ(core->presetView().presetIndex, 18);

    // Another editor's process left a bank of one preset; this save is then refused.
    writeBank({{distinctSettings(3), u"Taken"}});
    // Saving reads the bank again and finds "Taken". The name is refused, yet the shorter list is
    // kept: 17 factory presets and one user preset, ids 0 to 17.
    panel->save();
    type(u"taken");
    panel->confirmSave();
    EXPECT_EQ(core->status(), presets::status::nameInUse);
    EXPECT_EQ(core->presetView().presets.size(), 18u);
    // Id 18 no longer exists, so the header has to fall back to EDITED instead of pointing past
    // the end of the list.
    EXPECT_EQ(core->presetView().presetIndex, -1);
    EXPECT_EQ(panel->presetIndex(), -1);
    panel->cancelSave();
    panel->browse();
    for (std::int32_t id : core->presetView().results)
        EXPECT_LT(id, 18);
    // A paint looks up names by id, so an id left over from the longer list would show up here.
    EXPECT_NE(render(), nullptr);
}

TEST_F(PresetPanelTest, BrowserAndDialogDraw)
{
    writeBank({{voxValues, u"Vox A"}});
    makePanel();
    // Preset 17 is the last of 18, so the browser opens scrolled to 17 - 7 = 10 and its row is the
    // eighth visible one.
    panel->applyPreset(17);
    panel->browse();
    cairo_surface_t* frame = render();
    keep(frame, "preset_browser.png");
    // The current preset's row is the eighth visible row (the highlight is the last visible one).
    // Probed between the text and the highlight's outline.
    EXPECT_LT(distance(pixelAt(frame, 1037, 92 + 32 * 7 + 16), 0xff3a4855), 4) << "selection band";
    // The row above is not selected. Its y of 314 is near its lower edge, where the plain panel
    // colour shows, so the band must not reach up that far.
    EXPECT_LT(distance(pixelAt(frame, 1035, 92 + 32 * 6 + 30), 0xff1e2128), 4) << "panel";

    // Called with the browser still open, to check that the two never show together.
    panel->save();
    type(u"Name");
    frame = render();
    keep(frame, "preset_save_dialog.png");
    EXPECT_LT(distance(pixelAt(frame, 1020, 120), 0xff0f1216), 4) << "name field";
    EXPECT_FALSE(core->presetView().browserOpen) << "the dialog replaces the browser";
}

} // namespace
} // namespace olventra::testing
