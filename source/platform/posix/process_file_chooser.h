#pragma once

#include "platform/file_chooser.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>

namespace olventra::platform {

// Where the owner of a ProcessFileChooser registers its answer descriptor with the host's run
// loop, calling ProcessFileChooser::poll() whenever it is readable.
class DescriptorWatch
{
public:
    virtual ~DescriptorWatch() = default;
    virtual void watch(int fd) = 0;
    // Always before the descriptor is closed: a pipe that closed stays readable for ever, and a
    // closed number may be reused at once.
    virtual void unwatch(int fd) = 0;
};

// The desktop's file chooser (zenity, else kdialog) run as a child process. The child is spawned
// without a shell and with every other descriptor closed; its answer arrives on a non-blocking
// pipe that the DescriptorWatch registers with the host's run loop. The owner calls poll() when
// the pipe is readable and also on every timer tick: a host may never report a pipe that closed
// without data. The environment variable OLVENTRA_FILE_CHOOSER may name a program that stands in
// for zenity (it gets zenity's arguments), which tests use.
class ProcessFileChooser final : public FileChooser
{
public:
    // Without a watch only the timer's polls find the answer.
    explicit ProcessFileChooser(DescriptorWatch* watch = nullptr) : watch_(watch) {}
    ~ProcessFileChooser() override; // a chooser still open is killed and reaped, its answer dropped

    ProcessFileChooser(const ProcessFileChooser&) = delete;
    ProcessFileChooser& operator=(const ProcessFileChooser&) = delete;

    bool start(const ChooserRequest& request, Completion done) override;
    bool running() const override { return pid_ > 0; }
    // Kills and reaps a running chooser and forgets its answer.
    void cancel() override;

    // Never waits: reads what the pipe holds and checks whether the child has exited. The answer
    // is complete once the child exited (its output is all in the pipe then) or, should it linger
    // after closing its output, once the grace period ran out, which kills it and fails. A
    // complete answer goes to the completion.
    void poll();

    // The descriptor being watched while running, else -1 (also once the output closed, while
    // the child has yet to exit).
    int answerDescriptor() const { return answerFd_; }

    // The program a chooser would run, or empty when there is none.
    static std::string chooserProgram();

private:
    enum class Drain { open, closed, failed };
    std::optional<ChooserAnswer> readAnswer();
    Drain drainAnswer();
    // `code`: the exit status, 0 when unknown (reaped by the host), -1 for an abnormal end.
    ChooserAnswer finish(int code);
    void stop();
    void closeAnswer();

    DescriptorWatch* watch_;
    Completion done_;
    pid_t pid_ = -1;
    int answerFd_ = -1;
    std::string answer_;
    std::chrono::steady_clock::time_point outputClosedAt_{};
};

} // namespace olventra::platform
