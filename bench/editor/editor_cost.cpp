// Side-by-side cost of an open editor: OLVENTRA's and ZamCompX2's VST 3 editors, each opened by
// olventra-host in a child process under a fresh private Xvfb, in turns (A, B, A, B …) over several
// rounds. Cases: the graph moving (noise playing through the processor in real time), a dial
// dragged by XTest pointer motion at 60 Hz and at 250 Hz, and silence (nothing plays or changes).
// For each run it reads, from outside, the host's per-thread CPU and the X server's CPU
// (/proc/PID/task/*/schedstat), counts the frames that reach the window (DAMAGE on the host's
// window), and times the opening: from the start of the process, and from the moment the host
// calls the editor's attached (the host prints it), to the first complete frame seen in the
// window's pixels. It prints medians over the rounds and the ratios the goals name.
//
//   editor_cost --host olventra-host --bundle OLVENTRA.vst3 [--peer ZamCompX2.vst3]
//               [--rounds N] [--seconds S] [--work DIR] [--picture PLUGIN FILE.png]

#include "editor/layout/layout.h"
#include "editor/thread_cpu.h"
#include "editor/xvfb_server.h"

#include <cairo.h>
#include <sndfile.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using olventra::bench::median;

// Uses the steady clock, so an adjustment of the system time during a run cannot bend a
// measurement.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// --- What is measured ---------------------------------------------------------------------------

enum class Case { graphMoving, drag60, drag250, silence };
// Sets both the order of measurement within a round and the order of the printed table. A new
// enumerator is neither run nor reported until it is listed here, and it also needs a name in
// caseName and, if it drags, a rate in pointerRate.
constexpr std::array<Case, 4> allCases{Case::graphMoving, Case::drag60, Case::drag250, Case::silence};

const char* caseName(Case c)
{
    switch (c) {
    case Case::graphMoving:
        return "graph moving";
    case Case::drag60:
        return "dial dragged, 60 Hz";
    case Case::drag250:
        return "dial dragged, 250 Hz";
    case Case::silence:
        return "silence";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers
    // that warn about unhandled enumerators can point at a forgotten case.
    return "?";
}

// Events per second for the two dragging cases. Zero means that runOnce neither presses the button
// nor moves the pointer.
double pointerRate(Case c)
{
    return c == Case::drag60 ? 60.0 : c == Case::drag250 ? 250.0 : 0.0;
}

struct Point {
    int x = 0;
    int y = 0;
};

// One side of the comparison: the name for the report, the bundle the host opens, the arguments
// appended to the host's command line to fix the window size, and the place to grab a dial.
struct Plugin {
    std::string label;
    fs::path bundle;
    std::vector<std::string> sizeArgs;
    // A point on one of its dials, from the window's size.
    std::function<Point(int width, int height)> dial;
};

// Result of one runOnce call. Apart from the two opening times, the values are rates over the
// measured interval, so runs of different lengths stay comparable. In picture mode it comes back
// with its zeros untouched.
struct Run {
    double openMs = 0.0;         // from the start of the host process
    double openAttachedMs = 0.0; // from the host's call of the editor's attached
    double mainMs = 0.0;         // ms of CPU per second
    double glMs = 0.0;           // Mesa's GL threads
    double otherMs = 0.0;        // every other thread of the host (the playback thread among them)
    double xServerMs = 0.0;
    double framesPerSecond = 0.0;
    std::map<std::string, double> byThreadName; // ms/s, threads of one name summed
};

// --- Signals ------------------------------------------------------------------------------------

// Stereo white noise peaking at -6 dBFS, 48 kHz float.
void writeNoise(const fs::path& file, double seconds)
{
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    if (out == nullptr)
        throw std::runtime_error("cannot write " + file.string() + ": " + sf_strerror(nullptr));
    // A fixed seed gives the same samples at every call, so all rounds and both plug-ins process
    // identical material.
    std::uint64_t state = 0x2545f4914f6cdd1dull;
    std::vector<float> block(2 * 4800);
    // A block is 4800 stereo frames, a tenth of a second, and a started tenth is rounded up: 44
    // seconds make 440 blocks, 44.01 seconds make 441.
    const auto blocks = static_cast<int>(std::ceil(seconds * 10.0));
    for (int b = 0; b < blocks; ++b) {
        for (float& s : block) {
            // A linear congruential step. It relies on unsigned arithmetic wrapping modulo 2^64,
            // so the state must stay an unsigned 64-bit integer.
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            // The shift keeps the top 53 bits, which a double holds exactly. Scaling by 2^-52
            // gives 0 up to just under 2, subtracting 1 centres that on zero, and halving leaves
            // -0.5 to 0.5. Left and right take successive values, so the channels differ.
            s = static_cast<float>(0.5 * (static_cast<double>(state >> 11) * 0x1.0p-52 - 1.0));
        }
        sf_writef_float(out, block.data(), 4800);
    }
    sf_close(out);
}

// --- The X side ---------------------------------------------------------------------------------

struct XConnection {
    explicit XConnection(const std::string& display)
    {
        // xcb_connect returns a connection object even when it fails, so the error query is the
        // test, not a comparison with null.
        connection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(connection) != 0)
            throw std::runtime_error("cannot connect to " + display);
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // These replies are cached and owned by the connection; they must not be freed, unlike the
        // replies fetched elsewhere in this struct.
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection, &xcb_damage_id);
        const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection, &xcb_test_id);
        if (damage == nullptr || !damage->present || xtest == nullptr || !xtest->present)
            throw std::runtime_error("the X server lacks DAMAGE or XTEST");
        // The server assigns each extension its event numbers at run time, so the number to
        // compare with is the extension's base plus the offset of the notify event.
        damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        // DAMAGE expects a client to announce its version before any other request of the
        // extension. The answer itself is not needed, but waiting for it and freeing it keeps it
        // from piling up in the connection.
        free(xcb_damage_query_version_reply(connection, xcb_damage_query_version(connection, 1, 1), nullptr));
    }
    ~XConnection() { xcb_disconnect(connection); }
    // The destructor closes the connection, so a copy would close it a second time.
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    // The host's top-level window once it is viewable, with its size.
    std::optional<std::pair<xcb_window_t, Point>> viewableTopLevel() const
    {
        // Asks the server afresh at each call, so openAndWait can poll it. The display is private
        // to one host, which is why the first viewable child of the root can be taken for the
        // host's window.
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
        if (tree == nullptr)
            return std::nullopt;
        std::optional<std::pair<xcb_window_t, Point>> found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            auto* attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr);
            // A window can vanish between the tree query and this one. The reply is then null, and
            // the window is passed over like one that is not mapped yet.
            const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (!viewable)
                continue;
            auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr);
            if (geometry != nullptr)
                found = std::make_pair(children[i], Point{geometry->width, geometry->height});
            free(geometry);
        }
        free(tree);
        return found;
    }

    // Pixels of `rows` evenly spaced rows of the window (whatever its children show there).
    std::vector<std::uint32_t> sampleRows(xcb_window_t window, Point size, int rows) const
    {
        // All requests go out before the first reply is awaited, so the rows cost about one round
        // trip together instead of one each. That keeps the polling in openAndWait fine-grained.
        std::vector<xcb_get_image_cookie_t> cookies;
        for (int i = 0; i < rows; ++i) {
            // Takes the middle of each of `rows` equal bands, so the outermost edges are not
            // sampled: with 680 pixels and 12 rows the first is y = 28 and the last y = 651.
            const auto y = static_cast<std::int16_t>((2 * i + 1) * size.y / (2 * rows));
            cookies.push_back(xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, y,
                                            static_cast<std::uint16_t>(size.x), 1, ~0u));
        }
        std::vector<std::uint32_t> pixels;
        for (const auto cookie : cookies) {
            xcb_get_image_reply_t* image = xcb_get_image_reply(connection, cookie, nullptr);
            // A row the server could not deliver is left out, so the result may be shorter than
            // rows times width, or empty. Callers must count pixels and not index by position.
            if (image == nullptr)
                continue;
            const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
            const auto count = static_cast<std::size_t>(xcb_get_image_data_length(image)) / 4;
            // Assumes 32 bits per pixel. The top byte is not colour and is masked off, so black
            // compares equal to zero whatever that byte holds.
            for (std::size_t k = 0; k < count; ++k)
                pixels.push_back(data[k] & 0xffffffu);
            free(image);
        }
        return pixels;
    }

    // Saves the whole window as a PNG. Both sides hold four bytes per pixel, but the rows are
    // copied one by one because cairo's stride is its own choice and may exceed the width times
    // four.
    void writePicture(xcb_window_t window, Point size, const fs::path& file) const
    {
        xcb_get_image_reply_t* image = xcb_get_image_reply(connection,
                                                           xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                                                         0, 0, static_cast<std::uint16_t>(size.x),
                                                                         static_cast<std::uint16_t>(size.y), ~0u),
                                                           nullptr);
        if (image == nullptr)
            throw std::runtime_error("cannot read the window's pixels");
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.x, size.y);
        const int stride = cairo_image_surface_get_stride(surface);
        // Cairo requires a flush before its pixels are touched directly and a mark_dirty
        // afterwards; without the latter it may go on using what it knew of the surface before the
        // copy.
        cairo_surface_flush(surface);
        for (int y = 0; y < size.y; ++y)
            std::memcpy(cairo_image_surface_get_data(surface) + y * stride,
                        xcb_get_image_data(image) + static_cast<std::ptrdiff_t>(y) * size.x * 4,
                        static_cast<std::size_t>(size.x) * 4);
        cairo_surface_mark_dirty(surface);
        cairo_surface_write_to_png(surface, file.c_str());
        cairo_surface_destroy(surface);
        free(image);
    }

    // Takes coordinates of the root window. runOnce passes points derived from the size of the
    // host's window, so the two agree only while that window sits at the root's origin. The flush
    // sends the event at once instead of leaving it in xcb's output buffer.
    void movePointer(Point p) const
    {
        xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<std::int16_t>(p.x),
                            static_cast<std::int16_t>(p.y), 0);
        xcb_flush(connection);
    }
    // Presses or releases button 1 wherever the pointer stands, since the request carries no
    // position of its own. The pointer must therefore be on the dial before the press.
    void button(bool press) const
    {
        xcb_test_fake_input(connection, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0,
                            0, 0);
        xcb_flush(connection);
    }

    // Handles what arrived: each damage report is one frame (or more drawn before the subtract).
    std::uint64_t drainDamage(xcb_damage_damage_t damage) const
    {
        // Must be called often while frames are counted. The damage object reports only when its
        // region turns from empty to non-empty, so whatever is drawn before the subtract below
        // merges into one report, and too slow a caller counts too few frames.
        std::uint64_t reports = 0;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == damageEvent) {
                ++reports;
                // Empties the region, which arms the next report. Without it the first report
                // would be the last.
                xcb_damage_subtract(connection, damage, XCB_NONE, XCB_NONE);
            }
            free(event);
        }
        // The subtract requests are only buffered until now; the server has to receive them before
        // it can report the next frame.
        xcb_flush(connection);
        return reports;
    }

    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    std::uint8_t damageEvent = 0;
};

// The host under test, in its own process on the private display; ended when this goes.
class HostProcess
{
public:
    HostProcess(const std::vector<std::string>& args, const std::string& display, const fs::path& log)
    {
        // The pointers refer to the strings in `args`, which outlive the call. The array is built
        // before the fork, so the child has nothing to allocate for it. execv wants a null pointer
        // at the end.
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::setenv("DISPLAY", display.c_str(), 1);
            // Appends, so the log collects the output of one host after another. That is why
            // runOnce notes the file's size before each start and attachedAfter reads from there.
            // If the log cannot be opened, the host keeps the streams it inherited.
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~HostProcess() { olventra::testing::endChildProcess(pid_, std::chrono::milliseconds(2000)); }
    // The object owns the child process and ends it in its destructor, so there must be just one
    // owner.
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Not a plain query: when the child has ended, this call reaps it and sets the pid to 0, so
    // that a number the system may hand out again is not used any more. After that, pid() returns
    // 0 as well.
    bool running()
    {
        if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_)
            pid_ = 0;
        return pid_ > 0;
    }

private:
    pid_t pid_ = 0;
};

// What the runs share: the host's executable, the noise file, the log that all hosts append to,
// and the length of the measured interval.
struct Settings {
    fs::path host;
    fs::path noise;
    fs::path log;
    double seconds = 4.0; // measured per run
};

// The measure of how much has been painted. It works because sampleRows has already cleared the
// byte that is not colour.
std::size_t nonBlack(const std::vector<std::uint32_t>& pixels)
{
    return static_cast<std::size_t>(
        std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p != 0; }));
}

// CPU time in nanoseconds, added up over the threads that exist at this moment. Only the
// difference between two calls means anything to the report.
std::uint64_t cpuOf(pid_t pid)
{
    std::uint64_t sum = 0;
    for (const auto& t : olventra::bench::sampleThreads(pid))
        sum += t.cpuNs;
    return sum;
}

// Opens the plug-in's editor and waits for its first complete frame; returns the window and the
// time from the start of the host process to that frame. The host window's background is black;
// a frame is complete once the sampled rows hold at least 95 % of the non-black pixels they hold
// a second after the first paint.
struct Opened {
    xcb_window_t window = 0;
    Point size;
    double openMs = 0.0;
    double openAttachedMs = 0.0;
};

// When the host called the editor's attached, in ms after `started`: the host prints the
// monotonic clock then ("attaching at N us") into its log, from `offset` on.
double attachedAfter(const fs::path& log, std::uintmax_t offset, Clock::time_point started)
{
    // Called once the polling is over, when the host has had time to write its line. The offset
    // skips the lines of earlier runs, which would otherwise be found first and give a time before
    // this start.
    std::ifstream in(log);
    in.seekg(static_cast<std::streamoff>(offset));
    const std::string prefix = "attaching at ";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) {
            // atoll stops at the first character that is not a digit, so the trailing unit does no
            // harm.
            const long long us = std::atoll(line.c_str() + prefix.size());
            const auto startedUs =
                std::chrono::duration_cast<std::chrono::microseconds>(started.time_since_epoch()).count();
            // Both times must come from the same monotonic clock. If the host started at 2,000,000
            // us and printed 2,350,000, the result is 350 ms.
            return static_cast<double>(us - startedUs) / 1000.0;
        }
    throw std::runtime_error("the host did not say when it called attached");
}

// Works in two phases: wait for a viewable window, then record the count of non-black sampled
// pixels until the picture has had a second to settle. Which poll showed the first complete frame
// is decided only afterwards, because the final amount of paint is not known earlier. With
// `anyFrame`, a window that stayed black is accepted instead of raising an error.
Opened openAndWait(const XConnection& x, HostProcess& host, Clock::time_point started, bool anyFrame,
                   const fs::path& log, std::uintmax_t logOffset)
{
    // Counted from the start of the process and applied to the appearance of the window only; the
    // wait for paint has its own limit. Checking the host as well ends the wait early when it has
    // died.
    const auto deadline = started + std::chrono::seconds(20);
    std::optional<std::pair<xcb_window_t, Point>> top;
    while (!(top = x.viewableTopLevel())) {
        if (Clock::now() > deadline || !host.running())
            throw std::runtime_error("the host's window did not appear");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Pairs of milliseconds since the start and non-black pixels, in order of time. The time is
    // taken after the pixels arrive, so it includes the cost of reading them.
    std::vector<std::pair<double, std::size_t>> polls;
    // Until a second after the first paint, at most ten.
    const auto found = Clock::now();
    std::optional<Clock::time_point> firstPaint;
    while (Clock::now() < (firstPaint ? *firstPaint + std::chrono::seconds(1) : found + std::chrono::seconds(10))) {
        const std::size_t count = nonBlack(x.sampleRows(top->first, top->second, 12));
        polls.emplace_back(secondsSince(started) * 1000.0, count);
        if (count > 0 && !firstPaint)
            firstPaint = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (std::getenv("EDITOR_COST_DEBUG"))
        for (const auto& [ms, count] : polls)
            std::fprintf(stderr, "%.1f %zu\n", ms, count);
    const double attachedMs = attachedAfter(log, logOffset, started);
    // The median of the last five polls is the settled amount, so a single odd sample at the end
    // does not shift the threshold. If it is 10,000 pixels, the first poll with at least 9,500
    // counts as the complete frame.
    std::vector<double> last;
    for (std::size_t i = polls.size() > 5 ? polls.size() - 5 : 0; i < polls.size(); ++i)
        last.push_back(static_cast<double>(polls[i].second));
    const double complete = 0.95 * median(last);
    // Must precede the search below: with a threshold of zero the very first poll would match and
    // a black window would pass for a complete frame.
    if (complete <= 0.0 && !anyFrame)
        throw std::runtime_error("the editor painted nothing within ten seconds");
    for (const auto& [ms, count] : polls)
        if (static_cast<double>(count) >= complete)
            return {top->first, top->second, ms, ms - attachedMs};
    return {top->first, top->second, polls.back().first, polls.back().first - attachedMs};
}

// Mesa's software GL threads: its rasterizers (llvmpipe-N) and its shader cache (NAME:disk$N).
bool isMesaThread(const std::string& name)
{
    return name.rfind("llvmpipe", 0) == 0 || name.find(":disk$") != std::string::npos;
}

// One measurement from start to end: start a server and a host, wait for the editor, settle, then
// read CPU counters before and after an interval in which damage is counted and, if the case asks
// for it, the pointer is moved. Failures are thrown. The locals are destroyed in reverse order, so
// the host ends before the connection closes and the server goes last.
Run runOnce(const Settings& settings, const Plugin& plugin, Case c, const fs::path* picture = nullptr)
{
    // A fresh server for each run, so that its CPU belongs to one plug-in alone.
    olventra::testing::XvfbServer server;
    XConnection x(server.display());
    std::vector<std::string> args{settings.host.string(), "editor", plugin.bundle.string()};
    args.insert(args.end(), plugin.sizeArgs.begin(), plugin.sizeArgs.end());
    // The host is told to stay 30 seconds longer than the measured interval, which leaves time for
    // opening and settling.
    args.insert(args.end(), {"--seconds", std::to_string(settings.seconds + 30.0)});
    if (c == Case::graphMoving)
        args.insert(args.end(), {"--play", settings.noise.string()});
    // Before the first run there is no log and file_size reports an error. The offset is then 0
    // instead of the error value, which would seek far past the end.
    std::error_code noLogYet;
    const std::uintmax_t logSize = fs::file_size(settings.log, noLogYet);
    const std::uintmax_t logOffset = noLogYet ? 0 : logSize;
    // Taken before the fork, so the opening time includes the creation of the process.
    const auto started = Clock::now();
    HostProcess host(args, server.display(), settings.log);
    const Opened opened = openAndWait(x, host, started, picture != nullptr, settings.log, logOffset);
    if (picture != nullptr) {
        x.writePicture(opened.window, opened.size, *picture);
        return {};
    }

    const xcb_damage_damage_t damage = xcb_generate_id(x.connection);
    // At this level the server sends one event per change from empty to damaged, not one per
    // rectangle, so a frame drawn in many pieces does not count many times.
    xcb_damage_create(x.connection, damage, opened.window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    const Point dial = plugin.dial(opened.size.x, opened.size.y);
    const double rate = pointerRate(c);
    if (rate > 0.0) {
        // Motion first, then a pause, then the press, so that the editor can see the pointer
        // arrive over the dial before the button goes down.
        x.movePointer(dial);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        x.button(true);
    }
    // Lets the effects of opening and pressing die down. The drain that follows throws away the
    // frames they caused and arms the damage object for the measured interval.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    x.drainDamage(damage);
    if (!host.running())
        throw std::runtime_error("the host ended early");

    const auto before = olventra::bench::sampleThreads(host.pid());
    const std::uint64_t serverBefore = cpuOf(server.pid());
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings.seconds));
    std::uint64_t frames = 0;
    std::uint64_t moves = 0;
    auto nextMove = start;
    const int fd = xcb_get_file_descriptor(x.connection);
    while (Clock::now() < end) {
        if (rate > 0.0 && Clock::now() >= nextMove) {
            // Up and down 60 pixels once a second (240 px/s): every event turns the dial.
            const double phase = std::fmod(secondsSince(start), 1.0);
            // A triangle wave over one second: a phase of 0.25 gives 60, 0.5 gives the peak of
            // 120, 0.75 gives 60 again. The speed is the same at both rates, so an event moves the
            // pointer by 4 pixels at 60 Hz and by just under 1 at 250 Hz.
            const double offset = phase < 0.5 ? phase * 240.0 : (1.0 - phase) * 240.0;
            // Screen y grows downwards, so subtracting the offset moves up. The pointer travels
            // between 30 pixels below the grabbed point and 90 above it.
            x.movePointer({dial.x, dial.y - static_cast<int>(std::lround(offset)) + 30});
            ++moves;
            // Computed from the start and the number of moves, not from the previous move, so
            // delays do not add up. After a late wake-up the moves that are overdue follow one per
            // pass without waiting, which keeps the average rate.
            nextMove = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(static_cast<double>(moves) / rate));
        }
        frames += x.drainDamage(damage);
        // Sleeps until the next move or the end, but wakes as soon as the server sends something,
        // so that damage is subtracted promptly.
        const auto wakeAt = rate > 0.0 ? std::min(nextMove, end) : end;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - Clock::now()).count();
        // The wait is cut to whole milliseconds, so the last fraction before a move is spent in
        // polls that return at once. A deadline already passed gives 0. The cap of 20 ms bounds
        // the delay for an event that xcb has read into its own queue, which this poll would not
        // notice.
        pollfd pfd{fd, POLLIN, 0};
        ::poll(&pfd, 1, static_cast<int>(std::clamp<long long>(wait, 0, 20)));
    }
    const auto after = olventra::bench::sampleThreads(host.pid());
    const std::uint64_t serverAfter = cpuOf(server.pid());
    // Measured rather than taken from the settings, since the loop can overrun its end a little;
    // the rates below divide by this value.
    const double elapsed = secondsSince(start);
    frames += x.drainDamage(damage);
    if (rate > 0.0)
        x.button(false);
    if (!host.running())
        throw std::runtime_error("the host ended while it was measured");

    Run run;
    run.openMs = opened.openMs;
    run.openAttachedMs = opened.openAttachedMs;
    // Nanoseconds to milliseconds, then per second of wall time: 80,000,000 ns over 4 s is 20
    // ms/s, or 2 % of one core.
    run.xServerMs = static_cast<double>(serverAfter - serverBefore) / 1e6 / elapsed;
    run.framesPerSecond = static_cast<double>(frames) / elapsed;
    for (const auto& t : olventra::bench::cpuBetween(before, after, elapsed)) {
        // On Linux the main thread's id equals the process id. It gets a suffix so that it stays
        // apart from other threads of the same name, whose times are added together under one key.
        run.byThreadName[t.tid == host.pid() ? t.name + " (main)" : t.name] += t.msPerSecond;
        if (t.tid == host.pid())
            run.mainMs += t.msPerSecond;
        else if (isMesaThread(t.name))
            run.glMs += t.msPerSecond;
        else
            run.otherMs += t.msPerSecond;
    }
    return run;
}

// --- Report -------------------------------------------------------------------------------------

struct Medians {
    double openMs, openAttachedMs, mainMs, glMs, otherMs, xServerMs, framesPerSecond;
    std::map<std::string, double> byThreadName;
    // The editor's cost as the goals count it: main thread, GL threads and X server.
    double editorMs() const { return mainMs + glMs + xServerMs; }
};

// Takes each median on its own, so the fields of one result may stem from different rounds. The
// list must not be empty; main skips cases in which no run succeeded.
Medians mediansOf(const std::vector<Run>& runs)
{
    auto of = [&](double Run::*field) {
        std::vector<double> values;
        for (const auto& r : runs)
            values.push_back(r.*field);
        return median(values);
    };
    Medians m{of(&Run::openMs),  of(&Run::openAttachedMs), of(&Run::mainMs),          of(&Run::glMs),
              of(&Run::otherMs), of(&Run::xServerMs),      of(&Run::framesPerSecond), {}};
    std::map<std::string, std::vector<double>> names;
    for (const auto& r : runs)
        for (const auto& [name, ms] : r.byThreadName)
            names[name].push_back(ms);
    for (auto& [name, values] : names) {
        // Shorter lists are padded with zeros to the number of runs. A thread seen in two of five
        // runs, with 3 and 4 ms/s, has the median 0 and does not look like a regular cost.
        values.resize(runs.size(), 0.0); // absent in a run counts as nothing
        m.byThreadName[name] = median(values);
    }
    return m;
}

// Leaves with status 2, which tells a wrong command line from a missing file, for which main
// returns 1.
[[noreturn]] void usage(const std::string& why)
{
    std::cerr << "editor_cost: " << why
              << "\nusage: editor_cost --host PATH --bundle OLVENTRA.vst3 [--peer ZamCompX2.vst3] [--rounds N] "
                 "[--seconds S] [--work DIR] [--picture olventra|peer FILE.png]\n";
    std::exit(2);
}

} // namespace

// Parses the arguments, prepares the work directory and the noise, then either saves one picture
// and stops or runs all rounds, prints each run as it finishes and closes with medians, ratios and
// per-thread costs.
int main(int argc, char** argv)
{
    Settings settings;
    fs::path bundle;
    fs::path peer = "/usr/lib/vst3/ZamCompX2.vst3";
    fs::path work = fs::path(argv[0]).parent_path();
    int rounds = 5;
    std::optional<std::pair<std::string, fs::path>> picture;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances the loop's own index, so the value just taken is not read as the next argument.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--host")
            settings.host = value();
        else if (arg == "--bundle")
            bundle = value();
        else if (arg == "--peer")
            peer = value();
        else if (arg == "--rounds")
            rounds = std::atoi(value().c_str());
        else if (arg == "--seconds")
            settings.seconds = std::atof(value().c_str());
        else if (arg == "--work")
            work = value();
        else if (arg == "--picture") {
            // Fetched in a statement of its own because the order in which function arguments are
            // evaluated is not fixed; two calls inside make_pair could swap the name and the file.
            const std::string which = value();
            picture = std::make_pair(which, fs::path(value()));
        } else
            usage("unknown argument " + arg);
    }
    if (settings.host.empty() || bundle.empty())
        usage("--host and --bundle are needed");
    // The range is written as a negated condition so that a NaN, which atof accepts, is refused
    // too. Text that is no number becomes 0 and falls outside both ranges.
    if (rounds < 1 || rounds > 99 || !(settings.seconds >= 1.0 && settings.seconds <= 60.0))
        usage("--rounds takes 1 to 99, --seconds 1 to 60");
    for (const auto& needed : {settings.host, bundle, peer})
        if (!fs::exists(needed)) {
            std::cerr << "editor_cost: " << needed.string() << " is missing"
                      << (needed == peer ? " (Debian's zam-plugins ships it; scripts/bench installs it)" : "") << "\n";
            return 1;
        }

    // OLVENTRA at 1120x680 drags its Makeup dial (at rest mid-range, so it turns both ways).
    const Plugin olventra{
        "OLVENTRA", bundle, {"--size", "1120x680"}, [](int width, int) {
            using namespace olventra::vst3::editor;
            // The bounds are in design units and are scaled by the width alone, which presumes
            // that the window keeps the design's proportions. The point is the middle of the dial.
            const auto r = focusBounds(dialId(6), false);
            const float scale = static_cast<float>(width) / designWidth;
            return Point{static_cast<int>((r.x + r.width / 2) * scale), static_cast<int>((r.y + r.height / 2) * scale)};
        }};
    // ZamCompX2 (800x107) drags its Ratio knob, at rest mid-way; found from a picture (--picture peer).
    const Plugin zam{"ZamCompX2", peer, {"--size", "native"}, [](int width, int height) {
                         // Multiplies before dividing, so integer arithmetic loses little: at
                         // 800x107 the result is exactly (299, 72), and other sizes scale in
                         // proportion.
                         return Point{width * 299 / 800, height * 72 / 107};
                     }};
    // The index in this array is the plug-in's identity in all the maps below, and the ratios name
    // 0 and 1 directly. Changing the order would exchange the two sides of each ratio.
    const std::array<const Plugin*, 2> plugins{&olventra, &zam};

    fs::create_directories(work);
    settings.log = work / "editor_cost_host.log";
    settings.noise = work / "editor_cost_noise.wav";
    // Ten seconds longer than the host is told to stay open, so the noise does not run out during
    // a measurement.
    writeNoise(settings.noise, settings.seconds + 40.0);

    if (picture) {
        const Plugin& which = picture->first == "peer" ? zam : olventra;
        runOnce(settings, which, Case::silence, &picture->second);
        std::cout << "wrote " << picture->second.string() << "\n";
        return 0;
    }

    std::map<std::pair<int, Case>, std::vector<Run>> runs;
    std::cout << "editor cost: " << rounds << " rounds of " << settings.seconds
              << " s per case, plug-ins in turns, each in its own Xvfb\n";
    for (int round = 0; round < rounds; ++round) {
        for (const Case c : allCases) {
            for (std::size_t p = 0; p < plugins.size(); ++p) {
                // Alternate which plug-in goes first, so neither always follows the other.
                const std::size_t which = (p + static_cast<std::size_t>(round)) % plugins.size();
                // A failed run is reported and the rest goes on. It adds nothing to its list, so
                // the medians of that case rest on fewer runs than there were rounds.
                try {
                    const Run run = runOnce(settings, *plugins[which], c);
                    runs[{static_cast<int>(which), c}].push_back(run);
                    std::printf("round %d  %-21s %-10s main %6.1f  GL %6.1f  other %6.1f  X %6.1f ms/s  %6.1f "
                                "frames/s  open %5.0f ms (%3.0f after attached)\n",
                                round + 1, caseName(c), plugins[which]->label.c_str(), run.mainMs, run.glMs,
                                run.otherMs, run.xServerMs, run.framesPerSecond, run.openMs, run.openAttachedMs);
                } catch (const std::exception& e) {
                    std::printf("round %d  %-21s %-10s failed: %s\n", round + 1, caseName(c),
                                plugins[which]->label.c_str(), e.what());
                }
                // Output to a pipe or file is buffered in large blocks; flushing shows each result
                // as soon as its run ends.
                std::fflush(stdout);
            }
        }
    }

    std::printf("\nmedians over %d rounds, ms of CPU per second of wall time (GL: Mesa's threads)\n", rounds);
    std::printf("%-21s %-10s %7s %7s %7s %9s %9s %8s %10s\n", "case", "plug-in", "main", "GL", "other", "X server",
                "frames/s", "open ms", "attached");
    std::map<std::pair<int, Case>, Medians> m;
    for (const Case c : allCases)
        for (std::size_t p = 0; p < plugins.size(); ++p) {
            // Indexing creates an empty list for a pair that never succeeded, which the next check
            // skips. Such a pair has no entry in the medians.
            const auto& list = runs[{static_cast<int>(p), c}];
            if (list.empty())
                continue;
            m[{static_cast<int>(p), c}] = mediansOf(list);
            const Medians& r = m[{static_cast<int>(p), c}];
            std::printf("%-21s %-10s %7.1f %7.1f %7.1f %9.1f %9.1f %8.0f %10.0f\n", caseName(c),
                        plugins[p]->label.c_str(), r.mainMs, r.glMs, r.otherMs, r.xServerMs, r.framesPerSecond,
                        r.openMs, r.openAttachedMs);
        }

    // Guards each ratio: indexing the map for an absent pair would insert a zeroed entry and print
    // a meaningless quotient.
    auto has = [&](int p, Case c) { return m.count({p, c}) != 0; };
    std::printf("\nratios (of medians)\n");
    if (has(0, Case::graphMoving) && has(1, Case::graphMoving))
        std::printf("graph moving: OLVENTRA main + X server / ZamCompX2 main + GL + X server = %.1f / %.1f = %.2f "
                    "(goal: at most 0.25)\n",
                    m[{0, Case::graphMoving}].editorMs(), m[{1, Case::graphMoving}].editorMs(),
                    m[{0, Case::graphMoving}].editorMs() / m[{1, Case::graphMoving}].editorMs());
    for (std::size_t p = 0; p < plugins.size(); ++p)
        if (has(static_cast<int>(p), Case::drag60) && has(static_cast<int>(p), Case::drag250)) {
            // Both entries exist by now, so indexing inserts nothing, and references into a
            // std::map stay valid in any case.
            const Medians& slow = m[{static_cast<int>(p), Case::drag60}];
            const Medians& fast = m[{static_cast<int>(p), Case::drag250}];
            std::printf("dragging: %s main + GL + X server at 250 Hz / at 60 Hz = %.1f / %.1f = %.2f%s\n",
                        plugins[p]->label.c_str(), fast.editorMs(), slow.editorMs(), fast.editorMs() / slow.editorMs(),
                        p == 0 ? " (goal: at most 1.5)" : "");
        }
    if (has(0, Case::silence) && has(1, Case::silence))
        std::printf("silence: main thread OLVENTRA %.2f, ZamCompX2 %.2f ms/s (goal: OLVENTRA at most 1)\n",
                    m[{0, Case::silence}].mainMs, m[{1, Case::silence}].mainMs);
    if (has(0, Case::silence) && has(1, Case::silence))
        std::printf("open (silence runs, to the first complete frame): OLVENTRA %.0f ms from process start, %.0f ms "
                    "from attached (goal: 40 from attached); ZamCompX2 %.0f and %.0f ms\n",
                    m[{0, Case::silence}].openMs, m[{0, Case::silence}].openAttachedMs, m[{1, Case::silence}].openMs,
                    m[{1, Case::silence}].openAttachedMs);

    std::printf("\nthreads by name, medians in ms/s\n");
    // The map is sorted by plug-in index and then by case, so all lines of one plug-in come
    // together, unlike in the table above, which groups by case.
    for (const auto& [key, r] : m) {
        std::printf("%-10s %-21s", plugins[static_cast<std::size_t>(key.first)]->label.c_str(), caseName(key.second));
        for (const auto& [name, ms] : r.byThreadName)
            std::printf("  %s %.1f", name.c_str(), ms);
        std::printf("\n");
    }
    return 0;
}
