#pragma once

#include "child_process.h"

// A private X server for one test program: Xvfb on a display number it picks itself
// (-displayfd), no TCP, stopped when the object goes. DISPLAY points at it meanwhile.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace olventra::testing {

class XvfbServer
{
public:
    XvfbServer()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::dup2(fds[1], 3); // -displayfd writes the display number here
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0", "1280x1024x24",
                     "-nocursor", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        // Starting takes well under a second; ten are the bound.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{fds[0], POLLIN, 0};
            if (::poll(&pfd, 1, 200) <= 0)
                continue;
            char c = 0;
            const ssize_t got = ::read(fds[0], &c, 1);
            if (got <= 0 || c == '\n')
                break;
            number.push_back(c);
        }
        ::close(fds[0]);
        if (number.empty()) {
            stop();
            throw std::runtime_error("Xvfb did not start (scripts/deps installs the xvfb package)");
        }
        display_ = ":" + number;
        if (const char* previous = std::getenv("DISPLAY"))
            previousDisplay_ = previous;
        ::setenv("DISPLAY", display_.c_str(), 1);
    }

    ~XvfbServer()
    {
        stop();
        if (display_.empty())
            return;
        if (previousDisplay_.empty())
            ::unsetenv("DISPLAY");
        else
            ::setenv("DISPLAY", previousDisplay_.c_str(), 1);
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const { return display_; }
    // The server's process, whose CPU a benchmark reads.
    pid_t pid() const { return pid_; }

private:
    void stop() { endChildProcess(pid_, std::chrono::milliseconds(1000)); }

    pid_t pid_ = 0;
    std::string display_;
    std::string previousDisplay_; // DISPLAY before ours, put back when we stop
};

} // namespace olventra::testing
