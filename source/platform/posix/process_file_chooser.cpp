/*
 * Runs a desktop file chooser as a child process and hands its outcome to a completion callback.
 * start() spawns the program, stores the callback and registers the pipe with the optional watch.
 * Each poll() then checks for the child's exit and drains the pipe through readAnswer(); once
 * there is an outcome, the callback receives it. pid_ marks a running chooser, while answerFd_ can
 * close earlier. Both are reset before the callback runs, and cancel() ends the child without
 * calling it.
 */
#include "platform/posix/process_file_chooser.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace olventra::platform {
namespace {

// A path longer than this is not an answer but a misbehaving program.
constexpr std::size_t maxAnswerBytes = 65536;

// A chooser that closed its output is about to exit; one that lingers longer is ended.
constexpr std::chrono::milliseconds lingerAfterOutput{2000};

// stat follows links, so a link to an executable file passes; the type check keeps out folders,
// whose execute bit means something else.
bool isExecutableFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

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
        // Without a further colon this was the last entry, and the empty rest ends the loop. For
        // "/a:/b" the rest becomes "/b", then empty.
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    return {};
}

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? std::string(home) + "/" : std::string("/");
}

std::vector<std::string> zenityArguments(const std::string& program, const ChooserRequest& request)
{
    std::vector<std::string> args{program, "--file-selection", "--title=" + request.title};
    // Each filter becomes its own argument: label "Text" with pattern "*.txt" gives
    // "--file-filter=Text | *.txt".
    for (const ChooserFilter& filter : request.filters)
        args.push_back("--file-filter=" + filter.label + " | " + filter.pattern);
    if (request.mode == ChooserMode::saveFile)
        args.emplace_back("--save");
    return args;
}

std::vector<std::string> kdialogArguments(const std::string& program, const ChooserRequest& request)
{
    std::vector<std::string> args{program, "--title", request.title,
                                  request.mode == ChooserMode::saveFile ? "--getsavefilename" : "--getopenfilename",
                                  homeFolder()};
    // kdialog takes every filter in one argument, one "pattern|label" per line.
    std::string filters;
    // The newline goes only between entries, so patterns *.a and *.b with labels A and B give
    // "*.a|A", a newline, then "*.b|B".
    for (const ChooserFilter& filter : request.filters)
        filters += (filters.empty() ? "" : "\n") + filter.pattern + "|" + filter.label;
    // Without filters the argument is left out altogether instead of being passed as an empty
    // string.
    if (!filters.empty())
        args.push_back(filters);
    return args;
}

} // namespace

std::string ProcessFileChooser::chooserProgram()
{
    // Once set to a non-empty value, the variable decides alone: an unusable path yields an empty
    // string and makes start() return false, even if zenity is installed.
    if (const char* stub = std::getenv("OLVENTRA_FILE_CHOOSER"); stub != nullptr && stub[0] != '\0')
        return stub[0] == '/' && isExecutableFile(stub) ? std::string(stub) : std::string();
    if (std::string zenity = findInPath("zenity"); !zenity.empty())
        return zenity;
    return findInPath("kdialog");
}

ProcessFileChooser::~ProcessFileChooser()
{
    cancel();
}

bool ProcessFileChooser::start(const ChooserRequest& request, Completion done)
{
    if (running())
        return false;
    const std::string program = chooserProgram();
    if (program.empty())
        return false;
    const std::vector<std::string> args =
        program.ends_with("/kdialog") ? kdialogArguments(program, request) : zenityArguments(program, request);
    // argv borrows the character data of args, which therefore has to outlive the spawn call; the
    // list must end in a null pointer.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // Once the child is spawned, the parent's write end has to close too, or the pipe would never
    // report end of file.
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
    // Stored only after a successful spawn, so a start() that returns false never calls the
    // completion.
    done_ = std::move(done);
    if (watch_ != nullptr)
        watch_->watch(answerFd_);
    return true;
}

// Does nothing without a running chooser, so extra timer ticks are harmless. An empty optional
// from readAnswer() means the child is still at work.
void ProcessFileChooser::poll()
{
    if (!running())
        return;
    const std::optional<ChooserAnswer> answer = readAnswer();
    if (!answer)
        return;
    // Taken first: the completion may start the next chooser.
    const Completion done = std::exchange(done_, nullptr);
    // By now the child is reaped and the pipe closed, so running() is false and the callback may
    // call start() again.
    if (done)
        done(*answer);
}

std::optional<ChooserAnswer> ProcessFileChooser::readAnswer()
{
    // Reaped first: whatever an exited child wrote is in the pipe by now, so one drain gets it all.
    int status = 0;
    pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
    const int waitError = reaped < 0 ? errno : 0;
    if (waitError == EINTR)
        reaped = 0;
    // Compared with the state after draining, this finds the one call in which the output closed,
    // which sets the start of the grace period.
    const bool outputWasOpen = answerFd_ >= 0;
    if (drainAnswer() == Drain::failed) {
        // stop() and not cancel(): cancel() would also drop done_, and poll() could no longer
        // report the failure.
        stop();
        return ChooserAnswer{ChooserResult::failed, {}};
    }
    if (reaped == pid_)
        return finish(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    // A host that ignores SIGCHLD reaps children itself (ECHILD): judge by the answer alone.
    if (reaped < 0)
        return finish(waitError == ECHILD ? 0 : -1);
    const auto now = std::chrono::steady_clock::now();
    if (outputWasOpen && answerFd_ < 0)
        outputClosedAt_ = now;
    if (answerFd_ < 0 && now - outputClosedAt_ > lingerAfterOutput) {
        stop();
        return ChooserAnswer{ChooserResult::failed, {}};
    }
    return std::nullopt;
}

ProcessFileChooser::Drain ProcessFileChooser::drainAnswer()
{
    char buffer[4096];
    while (answerFd_ >= 0) {
        const ssize_t got = ::read(answerFd_, buffer, sizeof buffer);
        if (got > 0) {
            answer_.append(buffer, static_cast<std::size_t>(got));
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
        // The pipe is empty but a writer still holds it open, so more output may follow and the
        // descriptor stays watched.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Drain::open;
        return Drain::failed;
    }
    return Drain::closed;
}

ChooserAnswer ProcessFileChooser::finish(int code)
{
    closeAnswer();
    pid_ = -1; // reaped, or reaped by the host: no longer ours to kill
    while (!answer_.empty() && (answer_.back() == '\n' || answer_.back() == '\r'))
        answer_.pop_back();
    // The exchange moves the path out and leaves answer_ empty, so nothing of it remains for the
    // next chooser.
    if (code == 0 && !answer_.empty() && answer_.find('\n') == std::string::npos)
        return {ChooserResult::chosen, std::exchange(answer_, {})};
    // Code 0 with no text also covers a child the host reaped, whose real status is unknown. Any
    // code other than 0 or 1 is a failure.
    const bool plainCancel = code == 1 || (code == 0 && answer_.empty());
    answer_.clear();
    if (plainCancel)
        return {ChooserResult::cancelled, {}};
    return {ChooserResult::failed, {}}; // includes several lines where one path was expected
}

void ProcessFileChooser::cancel()
{
    // Dropped before the child is stopped, so a cancelled chooser never reports to its caller; the
    // destructor relies on this as well.
    done_ = nullptr;
    stop();
}

void ProcessFileChooser::stop()
{
    closeAnswer();
    // SIGKILL cannot be caught or ignored, so the blocking wait after it is normally short. The
    // guard keeps -1 away from kill(), where it would address every process the user may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    answer_.clear();
}

void ProcessFileChooser::closeAnswer()
{
    // Safe to repeat: drainAnswer() may already have closed the pipe when finish() or stop() calls
    // this again, and the guard prevents closing a number that has since been reused.
    if (answerFd_ >= 0) {
        if (watch_ != nullptr)
            watch_->unwatch(answerFd_);
        ::close(answerFd_);
        answerFd_ = -1;
    }
}

} // namespace olventra::platform
