/*
 * Lets the user pick a preset path through a desktop program and collects what that program
 * prints. start() spawns it with its output on a pipe; the caller then repeats readAnswer(), which
 * checks for the child's exit, drains the pipe and turns exit code and text into a state. A
 * positive pid_ means running, and the pipe may close before the child ends. A chosen path stays
 * in answer_ until the next successful start() or a cancel().
 */
#include "platform/posix/file_chooser.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace olventra::platform {
namespace {

// A path longer than this is not an answer but a misbehaving program.
constexpr std::size_t maxAnswerBytes = 65536;

// A chooser that closed its output is about to exit; one that lingers longer is ended.
constexpr std::chrono::milliseconds lingerAfterOutput{2000};

bool isExecutableFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Returns the first executable match in PATH order, else an empty string. With PATH "bin:/usr/bin"
// the relative bin is skipped and only /usr/bin is searched.
std::string findInPath(std::string_view name)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return {};
    std::string_view rest(path);
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        // Only absolute entries: an empty or relative one would run whatever lies in the host's
        // current folder.
        if (folder.starts_with('/')) {
            std::string candidate(folder);
            candidate += '/';
            candidate += name;
            if (isExecutableFile(candidate))
                return candidate;
        }
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    return {};
}

// The result ends in a slash: HOME=/home/u gives "/home/u/", while an unset, empty or relative
// HOME gives "/".
std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? std::string(home) + "/" : std::string("/");
}

std::vector<std::string> zenityArguments(const std::string& program, ChooserMode mode, const std::string& title)
{
    std::vector<std::string> args{program, "--file-selection", "--title=" + title,
                                  "--file-filter=OLVENTRA preset (*.opreset) | *.opreset"};
    if (mode == ChooserMode::saveFile)
        args.emplace_back("--save");
    return args;
}

std::vector<std::string> kdialogArguments(const std::string& program, ChooserMode mode, const std::string& title)
{
    return {program,      "--title",
            title,        mode == ChooserMode::saveFile ? "--getsavefilename" : "--getopenfilename",
            homeFolder(), "*.opreset|OLVENTRA preset (*.opreset)"};
}

} // namespace

std::string FileChooser::chooserProgram()
{
    // A non-empty override is final: if it is relative or not executable the result is empty and
    // start() fails, with no fallback to the search below. An empty value counts as unset.
    if (const char* stub = std::getenv("OLVENTRA_FILE_CHOOSER"); stub != nullptr && stub[0] != '\0')
        return stub[0] == '/' && isExecutableFile(stub) ? std::string(stub) : std::string();
    if (std::string zenity = findInPath("zenity"); !zenity.empty())
        return zenity;
    return findInPath("kdialog");
}

FileChooser::~FileChooser()
{
    cancel();
}

bool FileChooser::start(ChooserMode mode, const std::string& title)
{
    if (running())
        return false;
    const std::string program = chooserProgram();
    if (program.empty())
        return false;
    // The slash makes this match the whole file name: /usr/bin/kdialog qualifies, /opt/mykdialog
    // does not.
    kdialog_ = program.ends_with("/kdialog");
    const std::vector<std::string> args =
        kdialog_ ? kdialogArguments(program, mode, title) : zenityArguments(program, mode, title);
    // These pointers lead into the strings of args, so args must stay alive and unchanged until
    // the spawn returns.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // The parent keeps only the read end; if its write end stayed open, drainAnswer() would never
    // see end of file. Both ends are close-on-exec, and the child keeps the pipe only as its
    // standard output.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    ::fcntl(pipeFds[0], F_SETFL, ::fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The host's own descriptors (sockets, audio devices, other plug-ins' files) stay out of reach.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return false;
    }
    pid_ = pid;
    answerFd_ = pipeFds[0];
    answer_.clear();
    return true;
}

ChooserState FileChooser::readAnswer()
{
    if (!running())
        return ChooserState::idle;
    // Reaped first: whatever an exited child wrote is in the pipe by now, so one drain gets it all.
    int status = 0;
    pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
    const int waitError = reaped < 0 ? errno : 0;
    // An interrupted wait says nothing about the child, so it counts as still running until the
    // next call.
    if (waitError == EINTR)
        reaped = 0;
    // Remembered so the grace period starts only in the call that sees the output close, and is
    // not restarted by later ones.
    const bool outputWasOpen = answerFd_ >= 0;
    if (drainAnswer() == Drain::failed) {
        cancel();
        return ChooserState::failed;
    }
    if (reaped == pid_)
        return finish(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    // A host that ignores SIGCHLD reaps children itself (ECHILD): judge by the answer alone.
    if (reaped < 0)
        return finish(waitError == ECHILD ? 0 : -1);
    const auto now = std::chrono::steady_clock::now();
    if (outputWasOpen && answerFd_ < 0)
        outputClosedAt_ = now;
    // The limit is exclusive: at exactly 2000 ms after the close the child is still tolerated, and
    // the first call after that kills it.
    if (answerFd_ < 0 && now - outputClosedAt_ > lingerAfterOutput) {
        cancel();
        return ChooserState::failed;
    }
    return ChooserState::running;
}

FileChooser::Drain FileChooser::drainAnswer()
{
    char buffer[4096];
    while (answerFd_ >= 0) {
        const ssize_t got = ::read(answerFd_, buffer, sizeof buffer);
        if (got > 0) {
            answer_.append(buffer, static_cast<std::size_t>(got));
            // Checked after appending, so answer_ can pass the limit by at most one buffer of 4096
            // bytes before the chooser is ended.
            if (answer_.size() > maxAnswerBytes)
                return Drain::failed;
            continue;
        }
        if (got == 0) {
            closeAnswer();
            return Drain::closed;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Drain::open;
        return Drain::failed;
    }
    return Drain::closed;
}

ChooserState FileChooser::finish(int code)
{
    closeAnswer();
    pid_ = -1; // reaped, or reaped by the host: no longer ours to kill
    // Strips only trailing line ends: "/a/b\n" becomes "/a/b", while "/a\n/b\n" keeps its inner
    // newline and is reported as failed below.
    while (!answer_.empty() && (answer_.back() == '\n' || answer_.back() == '\r'))
        answer_.pop_back();
    if (code == 0 && !answer_.empty() && answer_.find('\n') == std::string::npos)
        return ChooserState::chosen;
    // Exit code 1 is a cancel whatever was printed, and so is code 0 without output. Other codes,
    // including -1, are failures.
    const bool plainCancel = code == 1 || (code == 0 && answer_.empty());
    answer_.clear();
    if (plainCancel)
        return ChooserState::cancelled;
    return ChooserState::failed; // includes several lines where one path was expected
}

void FileChooser::cancel()
{
    closeAnswer();
    // The guard matters: kill() with -1 would signal every process the user may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    answer_.clear();
}

void FileChooser::closeAnswer()
{
    if (answerFd_ >= 0) {
        ::close(answerFd_);
        answerFd_ = -1;
    }
}

} // namespace olventra::platform
