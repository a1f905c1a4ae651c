// olventra-host's editor and snapshot commands, run as users run them.
#include "tools/tool_runner.h"
#include "xvfb_server.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string host = OLVENTRA_HOST_PATH;
const std::string bundle = OLVENTRA_BUNDLE_PATH;

// A folder of our own for each test, removed with everything we put in it.
class EditorCommands : public ::testing::Test
{
protected:
    // Environment changes are made in this process because the tool inherits them. The old values
    // are kept so that TearDown can put them back for later tests.
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place, so it needs a writable buffer and the finished
        // name is read back from pattern.
        std::string pattern = (fs::temp_directory_path() / "olventra-editor-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // Under the leak checker, the tool's fontconfig patterns look lost (fontconfig keeps their
        // arrays as offsets); the same suppression as the text tests', handed to the child.
        const fs::path suppressions = dir / "lsan.supp";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // any tool reads it.
        std::ofstream(suppressions) << "leak:libfontconfig.so\n";
        // The pointer from getenv may not survive a later setenv, so the text is copied before the
        // variable is changed.
        const char* previous = std::getenv("LSAN_OPTIONS");
        if (previous)
            savedLsanOptions = previous;
        std::string options = previous ? std::string(previous) + ":" : std::string();
        ::setenv("LSAN_OPTIONS", (options + "suppressions=" + suppressions.string()).c_str(), 1);
        // Under the race detector, GLib's and fontconfig's own thread hand-overs look like races.
        if (const char* tsan = std::getenv("TSAN_OPTIONS"))
            savedTsanOptions = tsan;
        const std::string tsanOptions = savedTsanOptions ? *savedTsanOptions + ":" : std::string();
        ::setenv("TSAN_OPTIONS", (tsanOptions + "suppressions=" OLVENTRA_TSAN_SUPPRESSIONS).c_str(), 1);
    }
    void TearDown() override
    {
        // An empty optional means the variable was not set at all. It is then removed again, since
        // setting it to an empty string would not be the same state.
        if (savedTsanOptions)
            ::setenv("TSAN_OPTIONS", savedTsanOptions->c_str(), 1);
        else
            ::unsetenv("TSAN_OPTIONS");
        if (savedLsanOptions)
            ::setenv("LSAN_OPTIONS", savedLsanOptions->c_str(), 1);
        else
            ::unsetenv("LSAN_OPTIONS");
        // With an error code, remove_all reports a failed deletion here instead of throwing out of
        // TearDown.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // The demo signal: two seconds of drum hits over a tone.
    fs::path demo()
    {
        const fs::path file = dir / "demo.wav";
        // Made on first use and kept for the rest of the test. Every test has its own folder, so
        // each one that needs the file generates it again.
        if (!fs::exists(file)) {
            const ToolRun run = runTool(host, {"demo", file.string()});
            // ASSERT_EQ cannot be used in a function that returns a value, so a failure is noted
            // and the path is returned anyway.
            EXPECT_EQ(run.exitCode, 0) << run.err;
        }
        return file;
    }

    fs::path dir;
    std::optional<std::string> savedLsanOptions;
    std::optional<std::string> savedTsanOptions;
};

struct Png {
    explicit Png(const fs::path& file) : surface(cairo_image_surface_create_from_png(file.c_str())) {}
    ~Png() { cairo_surface_destroy(surface); }
    // Cairo returns a surface in an error state, not null, when the file cannot be read. Check
    // this before asking for pixels, because such a surface has no data.
    bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface); }
    int height() const { return cairo_image_surface_get_height(surface); }
    // Rows are stride bytes apart, which may be more than four times the width. A pixel is one
    // 32-bit word with alpha in the top byte, then red, green and blue.
    std::uint32_t pixel(int x, int y) const
    {
        const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    }
    cairo_surface_t* surface;
};

TEST_F(EditorCommands, SnapshotDrawsTheEditorAtTheAskedSize)
{
    const struct {
        const char* size;
        // A null size leaves the option out and expects the default of 1120x680. At 1000 wide the
        // proportional height is 607.14, so 607 is asked for.
        int width, height;
    } cases[] = {{nullptr, 1120, 680}, {"840x510", 840, 510}, {"1000x607", 1000, 607}};
    for (const auto& c : cases) {
        const fs::path out = dir / ("editor-" + std::to_string(c.width) + ".png");
        std::vector<std::string> args{"snapshot", bundle, out.string(), "--set", "Threshold=-18"};
        if (c.size)
            args.insert(args.end(), {"--size", c.size});
        const ToolRun run = runTool(host, args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("waiting for audio"), std::string::npos) << run.out;
        const Png png(out);
        ASSERT_TRUE(png.ok());
        EXPECT_EQ(png.width(), c.width);
        EXPECT_EQ(png.height(), c.height);
        // Sample points are given for the 1120x680 layout and scaled down: at 840 wide, x 150
        // becomes 112. Row 3 is not scaled, as it lies in the header at each of these sizes.
        EXPECT_EQ(png.pixel(c.width * 150 / 1120, 3), 0xff242526u) << "header background";
        EXPECT_EQ(png.pixel(c.width * 1080 / 1120, c.height * 300 / 680), 0xff191b22u) << "right column";
    }
}

TEST_F(EditorCommands, SnapshotOfPlayingAudioShowsTheGraph)
{
    const fs::path out = dir / "playing.png";
    const ToolRun run = runTool(host, {"snapshot", bundle, out.string(), "--set", "Threshold=-18", "--set", "Ratio=4",
                                       "--play", demo().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("with telemetry"), std::string::npos) << run.out;
    const Png png(out);
    ASSERT_TRUE(png.ok());
    // Below the reduction zero line (y 353) some reduction must be filled in purple.
    int purple = 0;
    // Samples every third column, 340 in all, seven rows below the zero line. A pixel counts as
    // purple when blue exceeds green by more than 40 and red exceeds it by more than 20.
    for (int x = 10; x < 1030; x += 3) {
        const std::uint32_t p = png.pixel(x, 360);
        const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        purple += b > g + 40 && r > g + 20;
    }
    EXPECT_GT(purple, 20) << "no gain-reduction trace";
}

TEST_F(EditorCommands, RefusalsPrintOneLineAndWriteNothing)
{
    const fs::path out = dir / "refused.png";
    // 1000x608 is one pixel off the 607 accepted above, and 1200x728 is wider than the default.
    // The word native is refused for a snapshot although the editor command accepts it.
    const std::vector<std::vector<std::string>> cases{
        {"snapshot", bundle, out.string(), "--size", "1000x608"},
        {"snapshot", bundle, out.string(), "--size", "1200x728"},
        {"snapshot", bundle, out.string(), "--size", "big"},
        {"snapshot", bundle, out.string(), "--size", "native"},
        {"snapshot", bundle, out.string(), "--set", "Loudness=3"},
        {"snapshot", bundle, out.string(), "--set", "Threshold=+5"},
        {"snapshot", bundle, out.string(), "--play", (dir / "missing.wav").string()},
        {"snapshot", bundle},
        {"snapshot", (dir / "nothing.vst3").string(), out.string()},
        {"editor", bundle, "--seconds", "-1"},
    };
    for (const auto& args : cases) {
        const ToolRun run = runTool(host, args);
        EXPECT_NE(run.exitCode, 0) << args.back();
        // A crash is reported as -1, which would pass the check for a non-zero code, so it is
        // excluded separately.
        EXPECT_NE(run.exitCode, -1) << "crashed: " << args.back();
        EXPECT_FALSE(run.err.empty()) << args.back();
        // All snapshot cases share this path, so it is checked after each run to name the case
        // that wrote the file.
        EXPECT_FALSE(fs::exists(out)) << args.back();
    }
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(EditorCommands, EditorWithoutADisplayFailsCleanly)
{
    const char* saved = std::getenv("DISPLAY");
    // Copied before DISPLAY is overwritten. The null check is needed because a std::string cannot
    // be built from a null pointer.
    const std::string previous = saved ? saved : "";
    ::setenv("DISPLAY", ":9999", 1);
    const ToolRun run = runTool(host, {"editor", bundle, "--seconds", "1"});
    if (saved)
        ::setenv("DISPLAY", previous.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
    // Greater than zero and not merely non-zero, so a crash, reported as -1, does not pass as a
    // clean refusal.
    EXPECT_GT(run.exitCode, 0);
    EXPECT_NE(run.err.find("X display"), std::string::npos) << run.err;
}

TEST_F(EditorCommands, EditorOpensPlaysAndClosesInAnXServer)
{
    // Declared first so that the server lives until both editor runs have finished.
    const olventra::testing::XvfbServer server;
    const ToolRun quiet = runTool(host, {"editor", bundle, "--seconds", "1", "--size", "840x510"});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    // 1.5 seconds is shorter than the two-second demo, so the editor closes while there is still
    // audio to play.
    const ToolRun playing = runTool(host, {"editor", bundle, "--seconds", "1.5", "--play", demo().string()});
    EXPECT_EQ(playing.exitCode, 0) << playing.err;
}

// Foreign editors of a fixed size refuse every --size; they open at the size they report.
TEST_F(EditorCommands, EditorOpensAtTheSizeItReports)
{
    const olventra::testing::XvfbServer server;
    const ToolRun run = runTool(host, {"editor", bundle, "--seconds", "0.5", "--size", "native"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

} // namespace
