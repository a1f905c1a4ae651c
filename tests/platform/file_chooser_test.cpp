#include "platform/posix/process_file_chooser.h"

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
#include <vector>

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
    static ChooserAnswer runUntilAnswered(ProcessFileChooser& chooser)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (chooser.running() && std::chrono::steady_clock::now() < deadline) {
            pollfd watch{chooser.answerDescriptor(), POLLIN, 0};
            ::poll(&watch, 1, 100);
            chooser.poll();
        }
        EXPECT_FALSE(chooser.running()) << "the chooser never finished";
        return answers.size() == 1 ? answers.front() : ChooserAnswer{ChooserResult::cancelled, "no single answer"};
    }

    // Starts a chooser whose answers land in `answers`.
    static bool start(ProcessFileChooser& chooser, ChooserMode mode, const char* title)
    {
        answers.clear();
        return chooser.start({mode, title, {presetFilter}}, [](const ChooserAnswer& a) { answers.push_back(a); });
    }

    static inline const ChooserFilter presetFilter{"OLVENTRA preset (*.opreset)", "*.opreset"};
    static inline std::vector<ChooserAnswer> answers;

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
    ProcessFileChooser chooser;
    ASSERT_TRUE(start(chooser, ChooserMode::saveFile, "Export OLVENTRA preset to a new file"));
    EXPECT_GE(chooser.answerDescriptor(), 0);
    EXPECT_EQ(::fcntl(chooser.answerDescriptor(), F_GETFL) & O_NONBLOCK, O_NONBLOCK);
    const ChooserAnswer answer = runUntilAnswered(chooser);
    EXPECT_EQ(answer.result, ChooserResult::chosen);
    EXPECT_EQ(answer.path, "/music/my vox.opreset");
    EXPECT_FALSE(chooser.running());
    EXPECT_EQ(chooser.answerDescriptor(), -1);
    EXPECT_EQ(readText(log()), "--file-selection\n--title=Export OLVENTRA preset to a new file\n"
                               "--file-filter=OLVENTRA preset (*.opreset) | *.opreset\n--save\n");
}

// Records the run loop's registrations; a descriptor must still be open when it is unwatched.
struct RecordingWatch final : DescriptorWatch {
    std::vector<int> watched;
    std::vector<int> unwatched;
    void watch(int fd) override { watched.push_back(fd); }
    void unwatch(int fd) override
    {
        EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "unwatched after it was closed";
        unwatched.push_back(fd);
    }
};

TEST_F(FileChooserTest, EachChooserAnswersExactlyOnceAndItsPipeIsWatchedUntilItCloses)
{
    struct Case {
        const char* what;
        const char* exitCode;
        const char* answer;
        ChooserResult result;
    };
    const Case cases[] = {{"answer", "0", "/x.opreset", ChooserResult::chosen},
                          {"cancel", "1", nullptr, ChooserResult::cancelled},
                          {"failure", "5", nullptr, ChooserResult::failed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("STUB_EXIT", c.exitCode, 1);
        if (c.answer)
            ::setenv("STUB_ANSWER", c.answer, 1);
        else
            ::unsetenv("STUB_ANSWER");
        RecordingWatch watch;
        ProcessFileChooser chooser(&watch);
        ASSERT_TRUE(start(chooser, ChooserMode::openFile, "Import OLVENTRA preset"));
        EXPECT_TRUE(answers.empty()) << "never from inside start";
        ASSERT_EQ(watch.watched, std::vector<int>{chooser.answerDescriptor()});
        EXPECT_EQ(runUntilAnswered(chooser).result, c.result);
        chooser.poll();
        chooser.poll();
        chooser.cancel();
        EXPECT_EQ(answers.size(), 1u);
        EXPECT_EQ(watch.unwatched, watch.watched);
    }
}

TEST_F(FileChooserTest, TheCompletionMayOpenTheNextChooser)
{
    ::setenv("STUB_EXIT", "1", 1);
    ProcessFileChooser chooser;
    int secondAnswers = 0;
    ASSERT_TRUE(chooser.start({ChooserMode::openFile, "first", {}}, [&](const ChooserAnswer&) {
        EXPECT_TRUE(
            chooser.start({ChooserMode::openFile, "second", {}}, [&](const ChooserAnswer&) { ++secondAnswers; }));
    }));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (secondAnswers == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        chooser.poll();
    }
    EXPECT_EQ(secondAnswers, 1);
    EXPECT_EQ(readText(log()), "--file-selection\n--title=second\n");
}

TEST_F(FileChooserTest, EveryFilterReachesTheChooser)
{
    ::setenv("STUB_EXIT", "1", 1);
    struct Case {
        ChooserMode mode;
        std::vector<ChooserFilter> filters;
        const char* arguments;
    };
    const Case cases[] = {
        {ChooserMode::openFile,
         {presetFilter, {"All files", "*"}},
         "--file-selection\n--title=T\n--file-filter=OLVENTRA preset (*.opreset) | *.opreset\n"
         "--file-filter=All files | *\n"},
        {ChooserMode::saveFile, {}, "--file-selection\n--title=T\n--save\n"},
    };
    for (const Case& c : cases) {
        ProcessFileChooser chooser;
        answers.clear();
        ASSERT_TRUE(chooser.start({c.mode, "T", c.filters}, [](const ChooserAnswer& a) { answers.push_back(a); }));
        runUntilAnswered(chooser);
        EXPECT_EQ(readText(log()), c.arguments);
    }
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
        ChooserResult result;
    };
    const Case cases[] = {{"STUB_LINGER", "0.5", ChooserResult::chosen},
                          {"STUB_HELPER", "30", ChooserResult::chosen},
                          {"STUB_LINGER", "30", ChooserResult::failed}};
    ::setenv("STUB_ANSWER", "/music/vox.opreset", 1);
    for (const Case& c : cases) {
        ::setenv(c.variable, c.seconds, 1);
        ProcessFileChooser chooser;
        ASSERT_TRUE(start(chooser, ChooserMode::openFile, "Import OLVENTRA preset"));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (chooser.running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
            chooser.poll();
        }
        ASSERT_EQ(answers.size(), 1u) << c.variable << " " << c.seconds;
        EXPECT_EQ(answers[0].result, c.result) << c.variable << " " << c.seconds;
        EXPECT_EQ(answers[0].path, c.result == ChooserResult::chosen ? "/music/vox.opreset" : "") << c.seconds;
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
        ChooserResult result;
    };
    const Case cases[] = {{"1", nullptr, ChooserResult::cancelled},
                          {"0", nullptr, ChooserResult::cancelled},
                          {"5", nullptr, ChooserResult::failed},
                          {"255", "/x", ChooserResult::failed},
                          {"0", "/a\n/b", ChooserResult::failed}};
    for (const Case& c : cases) {
        ::setenv("STUB_EXIT", c.exitCode, 1);
        if (c.answer)
            ::setenv("STUB_ANSWER", c.answer, 1);
        else
            ::unsetenv("STUB_ANSWER");
        ProcessFileChooser chooser;
        ASSERT_TRUE(start(chooser, ChooserMode::openFile, "Import OLVENTRA preset"));
        const ChooserAnswer answer = runUntilAnswered(chooser);
        EXPECT_EQ(answer.result, c.result) << c.exitCode;
        EXPECT_TRUE(answer.path.empty());
    }
}

TEST_F(FileChooserTest, ChildSeesNoneOfOurDescriptors)
{
    const std::filesystem::path marker = folder.root() / "held-open-marker";
    const int held = ::open(marker.c_str(), O_CREAT | O_RDWR, 0600); // deliberately without O_CLOEXEC
    ASSERT_GE(held, 0);
    ::setenv("STUB_ANSWER", "/x.opreset", 1);
    ProcessFileChooser chooser;
    ASSERT_TRUE(start(chooser, ChooserMode::openFile, "Import OLVENTRA preset"));
    EXPECT_EQ(runUntilAnswered(chooser).result, ChooserResult::chosen);
    ::close(held);
    const std::string fds = readText(log().string() + ".fds");
    EXPECT_EQ(fds.find(marker.string()), std::string::npos) << fds;
    EXPECT_NE(fds.find("/dev/null"), std::string::npos) << "stdin and stderr lead nowhere";
}

TEST_F(FileChooserTest, CancelKillsAndReapsAndOnlyOneRunsAtATime)
{
    ::setenv("STUB_SLEEP", "1000", 1);
    ProcessFileChooser chooser;
    ASSERT_TRUE(start(chooser, ChooserMode::openFile, "Import OLVENTRA preset"));
    EXPECT_FALSE(chooser.start({}, [](const ChooserAnswer&) { ADD_FAILURE() << "a second chooser answered"; }))
        << "one chooser at a time";

    pid_t child = 0;
    for (int i = 0; i < 2000 && child == 0; ++i) {
        std::istringstream(readText(log().string() + ".pid")) >> child;
        if (child == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(child, 0);
    chooser.poll();
    EXPECT_TRUE(chooser.running()) << "no answer yet, and no blocking";

    chooser.cancel();
    EXPECT_FALSE(chooser.running());
    EXPECT_EQ(::kill(child, 0), -1) << "killed and reaped, no zombie left";
    EXPECT_EQ(errno, ESRCH);
    chooser.poll();
    EXPECT_TRUE(answers.empty()) << "a cancelled chooser never answers";
}

TEST_F(FileChooserTest, DestroyingAnOpenChooserReapsIt)
{
    ::setenv("STUB_SLEEP", "1000", 1);
    pid_t child = 0;
    {
        ProcessFileChooser chooser;
        ASSERT_TRUE(start(chooser, ChooserMode::saveFile, "Export OLVENTRA preset to a new file"));
        for (int i = 0; i < 2000 && child == 0; ++i) {
            std::istringstream(readText(log().string() + ".pid")) >> child;
            if (child == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(::kill(child, 0), -1);
    EXPECT_TRUE(answers.empty());
}

TEST_F(FileChooserTest, MissingChooserCannotStart)
{
    for (const char* program : {"/nonexistent/chooser", "relative-chooser"}) {
        ::setenv("OLVENTRA_FILE_CHOOSER", program, 1);
        ProcessFileChooser chooser;
        EXPECT_FALSE(start(chooser, ChooserMode::openFile, "Import OLVENTRA preset")) << program;
        chooser.poll();
        EXPECT_TRUE(answers.empty()) << "a chooser that never opened never answers";
    }
    usePathOnly(folder.root() / "empty-bin");
    EXPECT_EQ(ProcessFileChooser::chooserProgram(), "");
}

TEST_F(FileChooserTest, ZenityPreferredThenKdialogFromPath)
{
    const std::filesystem::path bin = folder.root() / "bin";
    writeStub(bin / "kdialog");
    usePathOnly(bin);
    EXPECT_EQ(ProcessFileChooser::chooserProgram(), bin / "kdialog");

    ::setenv("STUB_ANSWER", "/x.opreset", 1);
    ProcessFileChooser chooser;
    ASSERT_TRUE(start(chooser, ChooserMode::openFile, "Import OLVENTRA preset"));
    EXPECT_EQ(runUntilAnswered(chooser).result, ChooserResult::chosen);
    const std::string args = readText(log());
    EXPECT_EQ(args.rfind("--title\nImport OLVENTRA preset\n--getopenfilename\n", 0), 0u) << args;
    EXPECT_NE(args.find("*.opreset|OLVENTRA preset (*.opreset)"), std::string::npos);

    writeStub(bin / "zenity");
    EXPECT_EQ(ProcessFileChooser::chooserProgram(), bin / "zenity");
}

} // namespace
} // namespace olventra::platform
