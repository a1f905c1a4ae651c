#pragma once

#include "child_process.h"

// Openbox managing the screen of $DISPLAY (the test's private Xvfb) for one test: it reparents
// the host's window into a frame and moves the keyboard focus on clicks, as every desktop does.
// Started with its cache in a folder of the test's own, ready once it manages a window of ours,
// stopped when the object goes.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

namespace olventra::testing {

class OpenboxManager
{
public:
    OpenboxManager()
    {
        std::string folder = (std::filesystem::temp_directory_path() / "olventra-openbox-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr)
            throw std::runtime_error("cannot make a folder for openbox");
        cache_ = folder;
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            // Goes with the test, even when the test dies without stopping it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            const int devnull = ::open("/dev/null", O_RDWR);
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            ::setenv("XDG_CACHE_HOME", cache_.c_str(), 1);
            ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (!waitUntilManaging()) {
            stop();
            throw std::runtime_error("openbox did not start (scripts/deps installs the openbox package)");
        }
    }

    ~OpenboxManager()
    {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(cache_, ignored);
    }
    OpenboxManager(const OpenboxManager&) = delete;
    OpenboxManager& operator=(const OpenboxManager&) = delete;

private:
    // It announces itself on the root a moment before it manages windows, so a window of our own
    // is mapped (again, for a request it did not take) until the manager marks it managed
    // (WM_STATE). Starting takes well under a second; ten are the bound.
    bool waitUntilManaging()
    {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return false;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const char* name = "WM_STATE";
        auto* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        bool managing = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (atom != nullptr && !managing && std::chrono::steady_clock::now() < deadline) {
            xcb_unmap_window(connection, window);
            xcb_map_window(connection, window);
            xcb_flush(connection);
            for (int i = 0; i < 10 && !managing; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                auto* reply = xcb_get_property_reply(
                    connection, xcb_get_property(connection, 0, window, atom->atom, atom->atom, 0, 2), nullptr);
                managing = reply != nullptr && xcb_get_property_value_length(reply) > 0;
                std::free(reply);
            }
            if (!managing && ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = 0; // it gave up (another manager, no display)
                break;
            }
        }
        std::free(atom);
        xcb_destroy_window(connection, window);
        xcb_disconnect(connection);
        return managing;
    }

    void stop() { endChildProcess(pid_, std::chrono::milliseconds(2000)); }

    pid_t pid_ = 0;
    std::string cache_;
};

} // namespace olventra::testing
