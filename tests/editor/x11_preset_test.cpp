// Presets through the real window: a private Xvfb, the bundle's editor in a test host, real
// pointer and key input, the per-user bank in a folder of the test's own, and a stub program in
// place of the desktop's file chooser.
#include "support/temporary_data_home.h"
#include "x11_editor_fixture.h"

#include "params/settings.h"
#include "presets/bank_store.h"
#include "presets/portable_file.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <filesystem>
#include <fstream>
#include <string>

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

} // namespace
} // namespace olventra::testing
