// Presets through the real window: a private Xvfb, the bundle's editor in a test host, real
// pointer and key input, the per-user bank in a folder of the test's own, and a stub program in
// place of the desktop's file chooser.
#include "support/temporary_data_home.h"
#include "x11_editor_fixture.h"

#include "params/settings.h"
#include "presets/bank_store.h"
#include "presets/portable_file.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace olventra::testing {
namespace {

// Stands in for zenity: answers the path in STUB_ANSWER, or cancels without one.
constexpr const char* stubChooser = R"(#!/bin/sh
[ -n "$STUB_ANSWER" ] || exit 1
printf '%s\n' "$STUB_ANSWER"
)";

// Design points of the header and the browser at 1120 × 680 (window pixels equal design units).
constexpr int saveCellX = 312;
constexpr int browseCellX = 798;
constexpr int headerY = 30;
constexpr int searchX = 860;
constexpr int searchY = 75;
constexpr int firstRowY = 108;

// Another program holding the CLIPBOARD with a UTF-8 text, on a connection of its own; a silent
// owner keeps the requests without answering until told.
class ClipboardOwner
{
public:
    explicit ClipboardOwner(std::string text) : text_(std::move(text)), connection_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection_))
            throw std::runtime_error("cannot connect to Xvfb");
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        utf8_ = atom("UTF8_STRING");
        const xcb_atom_t clipboard = atom("CLIPBOARD");
        xcb_set_selection_owner(connection_, window_, clipboard, XCB_CURRENT_TIME);
        std::free(xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, clipboard), nullptr));
    }
    ~ClipboardOwner() { xcb_disconnect(connection_); }
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    bool silent = false;
    int requests = 0;

    // Takes the requests that arrived and answers them unless silent.
    void serve()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                ++requests;
                pending_.push_back(*reinterpret_cast<xcb_selection_request_event_t*>(event));
            }
            std::free(event);
        }
        if (!silent)
            answerAll();
    }

    void answerAll()
    {
        for (const xcb_selection_request_event_t& request : pending_) {
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request.time;
            notify.requestor = request.requestor;
            notify.selection = request.selection;
            notify.target = request.target;
            notify.property = XCB_ATOM_NONE;
            if (request.target == utf8_) {
                xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, utf8_, 8,
                                    static_cast<std::uint32_t>(text_.size()), text_.data());
                notify.property = request.property;
            }
            char event[32]{};
            std::memcpy(event, &notify, sizeof notify);
            xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
        }
        pending_.clear();
        xcb_flush(connection_);
    }

private:
    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply != nullptr ? reply->atom : 0;
        std::free(reply);
        return value;
    }

    std::string text_;
    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
    xcb_atom_t utf8_ = 0;
    std::vector<xcb_selection_request_event_t> pending_;
};

class X11Presets : public X11Editor
{
protected:
    void SetUp() override
    {
        // The bank is read when the editor is made, so the data folder comes first.
        home = std::make_unique<TemporaryDataHome>();
        const std::filesystem::path stub = home->root() / "stub-chooser";
        std::ofstream(stub) << stubChooser;
        std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
        ::setenv("OLVENTRA_FILE_CHOOSER", stub.c_str(), 1);
        ::unsetenv("STUB_ANSWER");
        X11Editor::SetUp();
    }

    void TearDown() override
    {
        X11Editor::TearDown();
        ::unsetenv("OLVENTRA_FILE_CHOOSER");
        ::unsetenv("STUB_ANSWER");
        home.reset();
    }

    void click(int x, int y)
    {
        probe->press(x, y);
        probe->release();
        host->pumpFor(60ms);
    }

    // Types as a user does: Shift for capitals, Shift+Space for a space (a plain Space is the
    // host's transport key).
    void type(const std::string& text)
    {
        for (char c : text) {
            const bool upper = c >= 'A' && c <= 'Z';
            const bool space = c == ' ';
            if (upper || space)
                probe->key(XKB_KEY_Shift_L, true);
            probe->tap(space ? XKB_KEY_space : static_cast<xcb_keysym_t>(upper ? c - 'A' + 'a' : c));
            if (upper || space)
                probe->key(XKB_KEY_Shift_L, false);
        }
        host->pumpFor(40ms);
    }

    void ctrl(xcb_keysym_t letter)
    {
        probe->key(XKB_KEY_Control_L, true);
        probe->tap(letter);
        probe->key(XKB_KEY_Control_L, false);
    }

    // The user presets as another editor would load them now.
    static presets::BankStore bankNow()
    {
        presets::BankStore store;
        store.loadBank();
        return store;
    }

    double value(int param) const { return plugin->controller()->getParamNormalized(static_cast<Vst::ParamID>(param)); }
    void automate(int param, double normalized)
    {
        plugin->controller()->setParamNormalized(static_cast<Vst::ParamID>(param), normalized);
    }

    std::unique_ptr<TemporaryDataHome> home;
};

TEST_F(X11Presets, SaveByTypingThenFindApplyExportAndImport)
{
    attach();
    ASSERT_NE(editorWindow(), 0u);
    automate(kRatio, 0.6);
    automate(kThreshold, 0.25);
    host->pumpFor(60ms);

    // Save, type the name, Enter: the bank file holds it.
    click(saveCellX, headerY);
    type("Vox A");
    probe->tap(XKB_KEY_Return);
    ASSERT_TRUE(pumpUntil(*host, [&] { return bankNow().userPresetCount() == 1; })) << "nothing saved";
    {
        const presets::BankStore store = bankNow();
        EXPECT_EQ(store.userNames()[0], u"Vox A");
        EXPECT_EQ(store.presets().back()[kRatio], 0.6);
        EXPECT_EQ(store.presets().back()[kThreshold], 0.25);
    }

    // Values move away; the browser finds the preset by its name and a click applies it, one
    // gesture per changed parameter.
    automate(kRatio, 0.0);
    automate(kThreshold, 0.0);
    host->pumpFor(60ms);
    plugin->handler().clear();
    click(browseCellX, headerY);
    click(searchX, searchY);
    type("vox");
    click(searchX, firstRowY);
    ASSERT_TRUE(pumpUntil(*host, [&] { return value(kRatio) == 0.6 && value(kThreshold) == 0.25; }))
        << "the browser's row did not apply the saved preset";
    int begins = 0;
    for (const auto& edit : plugin->handler().edits())
        begins += edit.kind == ComponentHandler::Edit::Kind::begin;
    EXPECT_EQ(begins, 2) << "one gesture for each of the two changed parameters";

    // Export: the browser highlights the current preset; Ctrl+E asks the chooser for a path.
    const std::filesystem::path exported = home->root() / "vox.opreset";
    ::setenv("STUB_ANSWER", exported.c_str(), 1);
    click(browseCellX, headerY);
    ctrl(XKB_KEY_e);
    ASSERT_TRUE(pumpUntil(*host, [&] { return std::filesystem::exists(exported); })) << "nothing exported";
    EXPECT_EQ(std::filesystem::file_size(exported), 116u);

    // The bank goes away outside the plug-in (our own file, in our own folder); Ctrl+I brings the
    // preset back from the exported file without applying it.
    for (const auto& entry : std::filesystem::directory_iterator(home->bankFolder()))
        if (entry.is_regular_file() && entry.path().filename().string().starts_with("presets.olv"))
            std::filesystem::remove(entry.path());
    ASSERT_EQ(bankNow().userPresetCount(), 0);
    automate(kRatio, 0.1);
    host->pumpFor(60ms);
    ctrl(XKB_KEY_i);
    ASSERT_TRUE(pumpUntil(*host, [&] { return bankNow().userPresetCount() == 1; })) << "nothing imported";
    EXPECT_EQ(bankNow().userNames()[0], u"Vox A");
    EXPECT_EQ(value(kRatio), 0.1) << "importing applies nothing";

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(host->errorCount(), 0u);
}

// A host whose run loop calls handlers only for readable data never reports a chooser that was
// cancelled (its pipe closes empty); the editor's timer finishes it, so Ctrl+I works again.
TEST_F(X11Presets, ChooserFinishesInAHostThatNeverReportsAClosedPipe)
{
    host->reportHangUp(false);
    const std::filesystem::path file = home->root() / "vox.opreset";
    const auto image =
        presets::portableFileImage(Settings{0.6, 0.1, 0.2, 0.015, 0.011, 1, 0.5, 0.1, 0, 0, 0.225, 0}, u"Vox A");
    ASSERT_TRUE(image);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image->data()), static_cast<std::streamsize>(image->size()));
    // A chooser that cancels and leaves a mark that it ran.
    const std::filesystem::path cancelling = home->root() / "cancelling-chooser";
    const std::filesystem::path ran = home->root() / "cancelling-chooser-ran";
    std::ofstream(cancelling) << "#!/bin/sh\n: > \"$0-ran\"\nexit 1\n";
    std::filesystem::permissions(cancelling, std::filesystem::perms::owner_all);
    ::setenv("OLVENTRA_FILE_CHOOSER", cancelling.c_str(), 1);
    attach();
    ASSERT_NE(editorWindow(), 0u);
    click(browseCellX, headerY);
    ctrl(XKB_KEY_i);
    ASSERT_TRUE(pumpUntil(*host, [&] { return std::filesystem::exists(ran) && host->handlerCount() == 1; }))
        << "the cancel never arrived";

    ::setenv("OLVENTRA_FILE_CHOOSER", (home->root() / "stub-chooser").c_str(), 1);
    ::setenv("STUB_ANSWER", file.c_str(), 1);
    ctrl(XKB_KEY_i);
    ASSERT_TRUE(pumpUntil(*host, [&] { return bankNow().userPresetCount() == 1; })) << "Ctrl+I was ignored";
    EXPECT_EQ(bankNow().userNames()[0], u"Vox A");
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(host->errorCount(), 0u);
}

TEST_F(X11Presets, ChooserStillOpenWhenTheEditorClosesIsEndedAndNothingIsWritten)
{
    // A chooser that never answers: closing the editor must not wait for it.
    const std::filesystem::path slow = home->root() / "slow-chooser";
    std::ofstream(slow) << "#!/bin/sh\nexec sleep 30\n";
    std::filesystem::permissions(slow, std::filesystem::perms::owner_all);
    ::setenv("OLVENTRA_FILE_CHOOSER", slow.c_str(), 1);
    attach();
    ASSERT_NE(editorWindow(), 0u);
    click(browseCellX, headerY);
    ctrl(XKB_KEY_i);
    host->pumpFor(100ms);
    EXPECT_EQ(host->handlerCount(), 2u) << "the chooser's answer is watched through the run loop";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(host->handlerCount(), 0u) << "the chooser's descriptor left registered";
    EXPECT_EQ(bankNow().userPresetCount(), 0);
}

// Ctrl+V in the save dialog asks the clipboard without waiting; its answer, served by the view's
// event handling, becomes the name.
TEST_F(X11Presets, CtrlVPastesTheClipboardIntoTheSaveDialog)
{
    attach();
    ASSERT_NE(editorWindow(), 0u);
    ClipboardOwner owner("Pasted Vox");
    click(saveCellX, headerY);
    ctrl(XKB_KEY_v);
    ASSERT_TRUE(pumpUntil(*host, [&] {
        owner.serve();
        return owner.requests > 0;
    })) << "the clipboard was never asked";
    for (int i = 0; i < 10; ++i) {
        owner.serve();
        host->pumpFor(10ms);
    }
    probe->tap(XKB_KEY_Return);
    ASSERT_TRUE(pumpUntil(*host, [&] { return bankNow().userPresetCount() == 1; })) << "nothing saved";
    EXPECT_EQ(bankNow().userNames()[0], u"Pasted Vox");
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(host->errorCount(), 0u);
}

// An answer that arrives after the editor closed reaches nobody, and a new editor's dialog
// starts empty.
TEST_F(X11Presets, ClipboardAnswerAfterTheEditorClosedIsDropped)
{
    attach();
    ASSERT_NE(editorWindow(), 0u);
    ClipboardOwner owner("Late Vox");
    owner.silent = true;
    click(saveCellX, headerY);
    ctrl(XKB_KEY_v);
    ASSERT_TRUE(pumpUntil(*host, [&] {
        owner.serve();
        return owner.requests > 0;
    }));
    EXPECT_EQ(view->removed(), kResultOk);
    owner.answerAll();
    host->pumpFor(100ms);
    attach();
    ASSERT_NE(editorWindow(), 0u);
    click(saveCellX, headerY);
    probe->tap(XKB_KEY_Return);
    ASSERT_TRUE(pumpUntil(*host, [&] { return bankNow().userPresetCount() == 1; })) << "nothing saved";
    EXPECT_EQ(bankNow().userNames()[0], u"USER 001") << "an empty name, not the late answer";
    EXPECT_EQ(view->removed(), kResultOk);
}

} // namespace
} // namespace olventra::testing
