#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>

namespace olventra::platform {

enum class ChooserMode { openFile, saveFile };

// How a chooser ended: a path, a plain cancel, or a chooser that failed (could not open).
enum class ChooserState { idle, running, chosen, cancelled, failed };

// The desktop's file chooser (zenity, else kdialog) run as a child process, so the host's UI
// thread never waits in a modal loop. The child is spawned without a shell and with every other
// descriptor closed; its answer arrives on a non-blocking pipe whose descriptor the caller
// registers with the host's run loop, calling readAnswer() when it becomes readable and also on
// every timer tick: a host may never report a pipe that closed without data. One chooser at a
// time. The environment variable OLVENTRA_FILE_CHOOSER may name a program that stands in for
// zenity (it gets zenity's arguments), which tests use.
class FileChooser
{
public:
    FileChooser() = default;
    ~FileChooser(); // a chooser still open is killed and reaped, its answer dropped

    FileChooser(const FileChooser&) = delete;
    FileChooser& operator=(const FileChooser&) = delete;

    // False when a chooser is already running or none could be started.
    bool start(ChooserMode mode, const std::string& title);

    // The descriptor to watch for input while running, else -1 (also once the output closed,
    // while the child has yet to exit).
    int answerDescriptor() const { return answerFd_; }

    // Never waits: reads what the pipe holds and checks whether the child has exited. The answer
    // is complete once the child exited (its output is all in the pipe then) or, should it linger
    // after closing its output, once the grace period ran out, which kills it and fails.
    ChooserState readAnswer();

    // Kills and reaps a running chooser and forgets its answer.
    void cancel();

    bool running() const { return pid_ > 0; }

    // The chosen path after readAnswer() returned `chosen`.
    const std::string& chosenPath() const { return answer_; }

    // The program a chooser would run, or empty when there is none.
    static std::string chooserProgram();

private:
    enum class Drain { open, closed, failed };
    Drain drainAnswer();
    // `code`: the exit status, 0 when unknown (reaped by the host), -1 for an abnormal end.
    ChooserState finish(int code);
    void closeAnswer();

    pid_t pid_ = -1;
    int answerFd_ = -1;
    bool kdialog_ = false;
    std::string answer_;
    std::chrono::steady_clock::time_point outputClosedAt_{};
};

} // namespace olventra::platform
