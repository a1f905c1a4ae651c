#pragma once

// A private Xvfb for one run of the editor cost benchmark, with the process id its CPU is read
// from. Like the tests' server, but each run gets a fresh one so that the server's CPU belongs to
// one plug-in alone.

#include "editor/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace olventra::bench {

class PrivateXServer
{
public:
    PrivateXServer()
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
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{fds[0], POLLIN, 0};
            if (::poll(&pfd, 1, 200) <= 0)
                continue;
            char c = 0;
            if (::read(fds[0], &c, 1) <= 0 || c == '\n')
                break;
            number.push_back(c);
        }
        ::close(fds[0]);
        if (number.empty()) {
            testing::endChildProcess(pid_, std::chrono::milliseconds(1000));
            throw std::runtime_error("Xvfb did not start (scripts/deps installs the xvfb package)");
        }
        display_ = ":" + number;
    }
    ~PrivateXServer() { testing::endChildProcess(pid_, std::chrono::milliseconds(1000)); }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    const std::string& display() const { return display_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

} // namespace olventra::bench
