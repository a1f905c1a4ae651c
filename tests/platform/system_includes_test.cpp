// Window-system and descriptor headers belong to source/platform alone, and each drawing
// backend's headers (Cairo, Pango, fontconfig; GDI+) to source/platform and that backend's folder
// (source/glass/cairo, source/glass/gdiplus), so the rest of the tree builds for another platform
// by adding a folder there. The scan reads every C++ file under source/ as it is on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// X11, xcb and xkbcommon headers, the loader, and descriptor and file-lock calls.
const std::regex
    systemInclude(R"(^\s*#\s*include\s*[<"](X11/|xcb/|xkbcommon/|dlfcn\.h[>"]|fcntl\.h[>"]|sys/file\.h[>"]))");

// Cairo (cairo.h, cairo-xcb.h, cairo/…), Pango and fontconfig, and our own backend's headers.
const std::regex
    drawingInclude(R"(^\s*#\s*include\s*[<"](cairo(-[a-z0-9]+)?\.h[>"]|cairo/|pango/|fontconfig/|glass/cairo/))");

// GDI+ (gdiplus.h, gdiplus/…) and our backend on it.
const std::regex gdiplusInclude(R"(^\s*#\s*include\s*[<"](gdiplus(\.h[>"]|/)|glass/gdiplus/))");

bool under(std::string_view path, std::string_view folder)
{
    return path.starts_with(folder);
}

// Whether `line` of the file at `path` (relative to source/, with forward slashes) includes a
// header its folder must not.
bool offends(const std::string& path, const std::string& line)
{
    if (under(path, "platform/"))
        return false;
    if (std::regex_search(line, systemInclude))
        return true;
    if (!under(path, "glass/cairo/") && std::regex_search(line, drawingInclude))
        return true;
    return !under(path, "glass/gdiplus/") && std::regex_search(line, gdiplusInclude);
}

struct LineCase {
    const char* path;
    const char* line;
    bool offends;
};

class SystemIncludeLines : public ::testing::TestWithParam<LineCase>
{};

TEST_P(SystemIncludeLines, AreRecognised)
{
    EXPECT_EQ(offends(GetParam().path, GetParam().line), GetParam().offends)
        << GetParam().path << ": " << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SystemIncludeLines,
    ::testing::Values(LineCase{"editor/editor_core.cpp", "#include <xcb/xproto.h>", true},
                      LineCase{"editor/editor_core.cpp", "#include <X11/Xlib.h>", true},
                      LineCase{"editor/editor_core.cpp", "  #  include \"xkbcommon/xkbcommon-keysyms.h\"", true},
                      LineCase{"editor/editor_core.cpp", "#include <dlfcn.h>", true},
                      LineCase{"editor/editor_core.cpp", "#include <fcntl.h>", true},
                      LineCase{"editor/editor_core.cpp", "#include <sys/file.h>", true},
                      LineCase{"editor/editor_core.cpp", "#include \"platform/x11/x11_window.h\"", false},
                      LineCase{"editor/editor_core.cpp", "#include <sys/filesystem.h>", false},
                      LineCase{"editor/editor_core.cpp", "#include <unistd.h>", false},
                      LineCase{"editor/editor_core.cpp", "// #include <xcb/xcb.h> would be wrong here", false},
                      LineCase{"platform/x11/x11_window.cpp", "#include <xcb/xcb.h>", false},
                      // The drawing backend's headers.
                      LineCase{"editor/paint/graph_plot.h", "#include <cairo.h>", true},
                      LineCase{"glass/rotary.cpp", "#include \"cairo/cairo.h\"", true},
                      LineCase{"editor/paint/frame_painter.cpp", "#include <cairo-xcb.h>", true},
                      LineCase{"glass/text.cpp", "#include <pango/pangocairo.h>", true},
                      LineCase{"glass/text.cpp", "#include <fontconfig/fontconfig.h>", true},
                      LineCase{"editor/editor_core.h", "#include \"glass/cairo/cairo_canvas.h\"", true},
                      LineCase{"glass/text.h", "#include \"glass/canvas.h\"", false},
                      LineCase{"glass/cairo_tools.h", "#include <cairo.h>", true},
                      LineCase{"glass/cairo/cairo_canvas.h", "#include <cairo.h>", false},
                      LineCase{"glass/cairo/cairo_fonts.cpp", "#include <pango/pangofc-fontmap.h>", false},
                      LineCase{"glass/cairo/cairo_fonts.cpp", "#include <fontconfig/fontconfig.h>", false},
                      LineCase{"glass/cairo/cairo_canvas.cpp", "#include <xcb/xcb.h>", true},
                      LineCase{"platform/x11/x11_window.cpp", "#include <cairo-xcb.h>", false},
                      LineCase{"platform/x11/editor_view/x11_editor_view.h",
                               "#include \"glass/cairo/cairo_back_buffer.h\"", false},
                      // GDI+ and its backend.
                      LineCase{"editor/editor_core.cpp", "#include <gdiplus.h>", true},
                      LineCase{"glass/rotary.cpp", "#include <gdiplus/gdiplusflat.h>", true},
                      LineCase{"editor/editor_core.h", "#include \"glass/gdiplus/gdiplus_canvas.h\"", true},
                      LineCase{"glass/cairo/cairo_canvas.cpp", "#include \"glass/gdiplus/gdiplus_canvas.h\"", true},
                      LineCase{"glass/gdiplus/gdiplus_fonts.cpp", "#include <pango/pango.h>", true},
                      LineCase{"glass/gdiplus/gdiplus_api.h", "#include <gdiplus.h>", false},
                      LineCase{"glass/gdiplus/gdiplus_canvas.h", "#include \"glass/gdiplus/gdiplus_api.h\"", false},
                      LineCase{"editor/editor_core.cpp", "#include \"glass/gdiplus_free_text.h\"", false},
                      LineCase{"platform/win32/editor_view/win32_editor_view.h",
                               "#include \"glass/gdiplus/gdiplus_back_buffer.h\"", false}));

TEST(SystemIncludes, WindowSystemAndDrawingBackendHeadersStayInTheirFolders)
{
    const fs::path source = OLVENTRA_SOURCE_DIR;
    ASSERT_TRUE(fs::is_directory(source / "platform")) << source;
    ASSERT_TRUE(fs::is_directory(source / "editor")) << source;
    const std::set<std::string> cppExtensions{".h", ".hpp", ".c", ".cc", ".cpp", ".inl"};
    std::vector<std::string> offenders;
    std::size_t scanned = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source)) {
        if (!entry.is_regular_file() || cppExtensions.count(entry.path().extension().string()) == 0)
            continue;
        ++scanned;
        const std::string path = fs::relative(entry.path(), source).generic_string();
        std::ifstream file(entry.path());
        std::string line;
        while (std::getline(file, line)) {
            if (offends(path, line))
                offenders.push_back(path + ": " + line);
        }
    }
    EXPECT_GT(scanned, 0u) << "no source files found under " << source;
    EXPECT_TRUE(offenders.empty()) << "outside their folders:\n" << ::testing::PrintToString(offenders);
}

// Starting, waiting for and signalling processes and watching descriptors is the platform layer's
// job too (the file chooser, the view's run loop): the editor and the presets ask through
// portable interfaces and never see a process or a descriptor.
const std::regex processInclude(
    R"(^\s*#\s*include\s*[<"](unistd\.h|sys/types\.h|sys/wait\.h|signal\.h|csignal|poll\.h|sys/poll\.h|spawn\.h)[>"])");
const std::regex processToken(R"(\bxcb_|\bpid_t\b|\bwatchDescriptor\b)");

bool includesProcessHeader(const std::string& line)
{
    return std::regex_search(line, processInclude);
}

bool namesProcessOrWindowType(const std::string& line)
{
    return std::regex_search(line, processToken);
}

struct ProcessCase {
    const char* line;
    bool offends;
};

class ProcessLines : public ::testing::TestWithParam<ProcessCase>
{};

TEST_P(ProcessLines, AreRecognised)
{
    const std::string line = GetParam().line;
    EXPECT_EQ(includesProcessHeader(line) || namesProcessOrWindowType(line), GetParam().offends) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProcessLines,
    ::testing::Values(ProcessCase{"#include <unistd.h>", true}, ProcessCase{"#include <sys/types.h>", true},
                      ProcessCase{"#include <sys/wait.h>", true}, ProcessCase{"#  include <signal.h>", true},
                      ProcessCase{"#include <csignal>", true}, ProcessCase{"#include <poll.h>", true},
                      ProcessCase{"#include <spawn.h>", true}, ProcessCase{"    pid_t child = -1;", true},
                      ProcessCase{"void onEvent(const xcb_generic_event_t* event);", true},
                      ProcessCase{"services.watchDescriptor(fd);", true},
                      ProcessCase{"#include \"platform/file_chooser.h\"", false},
                      ProcessCase{"#include <sys/stat.h>", false}, ProcessCase{"// the dry signal has faded", false},
                      ProcessCase{"std::uint32_t rapid_time = 0;", false}, ProcessCase{"int mypid_total = 0;", false}));

// The lines of the C++ files under `folder` that `offends` picks, named by file.
std::vector<std::string> offendingLines(const fs::path& folder, bool (*offends)(const std::string&))
{
    const std::set<std::string> cppExtensions{".h", ".hpp", ".c", ".cc", ".cpp", ".inl"};
    std::vector<std::string> offenders;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || cppExtensions.count(entry.path().extension().string()) == 0)
            continue;
        std::ifstream file(entry.path());
        std::string line;
        while (std::getline(file, line)) {
            if (offends(line))
                offenders.push_back(entry.path().filename().string() + ": " + line);
        }
    }
    return offenders;
}

TEST(SystemIncludes, EditorAndPresetsSeeNoProcessDescriptorOrWindowSystemType)
{
    const fs::path source = OLVENTRA_SOURCE_DIR;
    for (const char* area : {"editor", "presets"}) {
        SCOPED_TRACE(area);
        ASSERT_TRUE(fs::is_directory(source / area)) << source;
        EXPECT_TRUE(offendingLines(source / area, includesProcessHeader).empty())
            << ::testing::PrintToString(offendingLines(source / area, includesProcessHeader));
        EXPECT_TRUE(offendingLines(source / area, namesProcessOrWindowType).empty())
            << ::testing::PrintToString(offendingLines(source / area, namesProcessOrWindowType));
    }
}

} // namespace
