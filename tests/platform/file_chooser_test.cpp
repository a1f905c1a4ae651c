#include "platform/posix/file_chooser.h"

#include "support/temporary_data_home.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace olventra::platform {
namespace {

// Answers like zenity: the path on stdout and exit status 0, status 1 on cancel. It logs its
// arguments, its pid and the files it holds open, then follows the STUB_* variables.
constexpr const char* stubScript = R"(#!/bin/sh
printf '%s\n' "$@" > "$STUB_LOG"
echo $$ > "$STUB_LOG.pid"
for fd in /proc/$$/fd/*; do readlink "$fd"; done > "$STUB_LOG.fds"
if [ -n "$STUB_SLEEP" ]; then exec sleep "$STUB_SLEEP"; fi
if [ -n "$STUB_ANSWER" ]; then printf '%s\n' "$STUB_ANSWER"; fi
if [ -n "$STUB_HELPER" ]; then sleep "$STUB_HELPER" & echo $! > "$STUB_LOG.helper"; fi
if [ -n "$STUB_LINGER" ]; then exec >&- ; exec sleep "$STUB_LINGER"; fi
exit "${STUB_EXIT:-0}"
)";

class FileChooserTest : public ::testing::Test
{
protected:
    FileChooserTest()
    {
        stub = writeStub(folder.root() / "stub-chooser");
        ::setenv("OLVENTRA_FILE_CHOOSER", stub.c_str(), 1);
        ::setenv("STUB_LOG", log().c_str(), 1);
        for (const char* name : {"STUB_SLEEP", "STUB_ANSWER", "STUB_EXIT", "STUB_HELPER", "STUB_LINGER"})
            ::unsetenv(name);
    }
    ~FileChooserTest() override
    {
        for (const char* name : {"OLVENTRA_FILE_CHOOSER", "STUB_LOG", "STUB_SLEEP", "STUB_ANSWER", "STUB_EXIT",
                                 "STUB_HELPER", "STUB_LINGER"})
            ::unsetenv(name);
        if (savedPath)
            ::setenv("PATH", savedPath->c_str(), 1);
    }

    static std::filesystem::path writeStub(const std::filesystem::path& path)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << stubScript;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    std::filesystem::path log() const { return folder.root() / "stub.log"; }

    static std::string readText(const std::filesystem::path& path)
    {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // What the host's run loop does: wait for the descriptor, then let the chooser read.
    static ChooserState runUntilAnswered(FileChooser& chooser)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        ChooserState state = ChooserState::running;
        while (state == ChooserState::running && std::chrono::steady_clock::now() < deadline) {
            pollfd watch{chooser.answerDescriptor(), POLLIN, 0};
            ::poll(&watch, 1, 100);
            state = chooser.readAnswer();
        }
        return state;
    }

    void usePathOnly(const std::filesystem::path& folderOnPath)
    {
        if (const char* path = std::getenv("PATH"))
            savedPath = path;
        ::unsetenv("OLVENTRA_FILE_CHOOSER");
        ::setenv("PATH", ("relative:" + folderOnPath.string()).c_str(), 1);
    }

    testing::TemporaryDataHome folder;
    std::filesystem::path stub;
    std::optional<std::string> savedPath;
};

TEST_F(FileChooserTest, ChosenPathArrivesThroughTheDescriptor)
{
    ::setenv("STUB_ANSWER", "/music/my vox.opreset", 1);
    FileChooser chooser;
    ASSERT_TRUE(chooser.start(ChooserMode::saveFile, "Export OLVENTRA preset to a new file"));
    EXPECT_GE(chooser.answerDescriptor(), 0);
    EXPECT_EQ(::fcntl(chooser.answerDescriptor(), F_GETFL) & O_NONBLOCK, O_NONBLOCK);
    EXPECT_EQ(runUntilAnswered(chooser), ChooserState::chosen);
    EXPECT_EQ(chooser.chosenPath(), "/music/my vox.opreset");
    EXPECT_FALSE(chooser.running());
    EXPECT_EQ(chooser.answerDescriptor(), -1);
    EXPECT_EQ(readText(log()), "--file-selection\n--title=Export OLVENTRA preset to a new file\n"
                               "--file-filter=OLVENTRA preset (*.opreset) | *.opreset\n--save\n");
}

// The answer is complete when the chooser has exited, whether its output closed first (a chooser
// that tidies up after printing) or stays open after it (a helper it started inherited it). A
// chooser that closes its output and then never exits is ended rather than waited for. Only the
// editor's timer asks, as in a host that never reports the pipe.
TEST_F(FileChooserTest, AnswerIsCompleteWhenTheChooserExits)
{
    struct Case {
        const char* variable;
        const char* seconds;
        ChooserState state;
    };
    const Case cases[] = {{"STUB_LINGER", "0.5", ChooserState::chosen},
                          {"STUB_HELPER", "30", ChooserState::chosen},
                          {"STUB_LINGER", "30", ChooserState::failed}};
    ::setenv("STUB_ANSWER", "/music/vox.opreset", 1);
    for (const Case& c : cases) {
        ::setenv(c.variable, c.seconds, 1);
        FileChooser chooser;
        ASSERT_TRUE(chooser.start(ChooserMode::openFile, "Import OLVENTRA preset"));
        ChooserState state = ChooserState::running;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (state == ChooserState::running && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
            state = chooser.readAnswer();
        }
        EXPECT_EQ(state, c.state) << c.variable << " " << c.seconds;
        EXPECT_EQ(chooser.chosenPath(), c.state == ChooserState::chosen ? "/music/vox.opreset" : "") << c.seconds;
        EXPECT_FALSE(chooser.running());
        ::unsetenv(c.variable);
    }
    pid_t helper = 0;
    std::istringstream(readText(log().string() + ".helper")) >> helper;
    if (helper > 0)
        ::kill(helper, SIGKILL); // the stub's own helper, started for this test
}

TEST_F(FileChooserTest, CancelAndFailureAreToldApart)
{
    struct Case {
        const char* exitCode;
        const char* answer;
        ChooserState state;
    };
    const Case cases[] = {{"1", nullptr, ChooserState::cancelled},
                          {"0", nullptr, ChooserState::cancelled},
                          {"5", nullptr, ChooserState::failed},
                          {"255", "/x", ChooserState::failed},
                          {"0", "/a\n/b", ChooserState::failed}};
    for (const Case& c : cases) {
        ::setenv("STUB_EXIT", c.exitCode, 1);
        if (c.answer)
            ::setenv("STUB_ANSWER", c.answer, 1);
        else
            ::unsetenv("STUB_ANSWER");
        FileChooser chooser;
        ASSERT_TRUE(chooser.start(ChooserMode::openFile, "Import OLVENTRA preset"));
        EXPECT_EQ(runUntilAnswered(chooser), c.state) << c.exitCode;
        EXPECT_TRUE(chooser.chosenPath().empty());
    }
}

TEST_F(FileChooserTest, ChildSeesNoneOfOurDescriptors)
{
    const std::filesystem::path marker = folder.root() / "held-open-marker";
    const int held = ::open(marker.c_str(), O_CREAT | O_RDWR, 0600); // deliberately without O_CLOEXEC
    ASSERT_GE(held, 0);
    ::setenv("STUB_ANSWER", "/x.opreset", 1);
    FileChooser chooser;
    ASSERT_TRUE(chooser.start(ChooserMode::openFile, "Import OLVENTRA preset"));
    EXPECT_EQ(runUntilAnswered(chooser), ChooserState::chosen);
    ::close(held);
    const std::string fds = readText(log().string() + ".fds");
    EXPECT_EQ(fds.find(marker.string()), std::string::npos) << fds;
    EXPECT_NE(fds.find("/dev/null"), std::string::npos) << "stdin and stderr lead nowhere";
}

TEST_F(FileChooserTest, CancelKillsAndReapsAndOnlyOneRunsAtATime)
{
    ::setenv("STUB_SLEEP", "1000", 1);
    FileChooser chooser;
    ASSERT_TRUE(chooser.start(ChooserMode::openFile, "Import OLVENTRA preset"));
    EXPECT_FALSE(chooser.start(ChooserMode::openFile, "Import OLVENTRA preset")) << "one chooser at a time";

    pid_t child = 0;
    for (int i = 0; i < 2000 && child == 0; ++i) {
        std::istringstream(readText(log().string() + ".pid")) >> child;
        if (child == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(chooser.readAnswer(), ChooserState::running) << "no answer yet, and no blocking";

    chooser.cancel();
    EXPECT_FALSE(chooser.running());
    EXPECT_EQ(::kill(child, 0), -1) << "killed and reaped, no zombie left";
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(chooser.readAnswer(), ChooserState::idle);
}

TEST_F(FileChooserTest, DestroyingAnOpenChooserReapsIt)
{
    ::setenv("STUB_SLEEP", "1000", 1);
    pid_t child = 0;
    {
        FileChooser chooser;
        ASSERT_TRUE(chooser.start(ChooserMode::saveFile, "Export OLVENTRA preset to a new file"));
        for (int i = 0; i < 2000 && child == 0; ++i) {
            std::istringstream(readText(log().string() + ".pid")) >> child;
            if (child == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(::kill(child, 0), -1);
}

TEST_F(FileChooserTest, MissingChooserCannotStart)
{
    for (const char* program : {"/nonexistent/chooser", "relative-chooser"}) {
        ::setenv("OLVENTRA_FILE_CHOOSER", program, 1);
        FileChooser chooser;
        EXPECT_FALSE(chooser.start(ChooserMode::openFile, "Import OLVENTRA preset")) << program;
    }
    usePathOnly(folder.root() / "empty-bin");
    EXPECT_EQ(FileChooser::chooserProgram(), "");
}

TEST_F(FileChooserTest, ZenityPreferredThenKdialogFromPath)
{
    const std::filesystem::path bin = folder.root() / "bin";
    writeStub(bin / "kdialog");
    usePathOnly(bin);
    EXPECT_EQ(FileChooser::chooserProgram(), bin / "kdialog");

    ::setenv("STUB_ANSWER", "/x.opreset", 1);
    FileChooser chooser;
    ASSERT_TRUE(chooser.start(ChooserMode::openFile, "Import OLVENTRA preset"));
    EXPECT_EQ(runUntilAnswered(chooser), ChooserState::chosen);
    const std::string args = readText(log());
    EXPECT_EQ(args.rfind("--title\nImport OLVENTRA preset\n--getopenfilename\n", 0), 0u) << args;
    EXPECT_NE(args.find("*.opreset|OLVENTRA preset (*.opreset)"), std::string::npos);

    writeStub(bin / "zenity");
    EXPECT_EQ(FileChooser::chooserProgram(), bin / "zenity");
}

} // namespace
} // namespace olventra::platform
