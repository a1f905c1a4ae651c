// The test signals of olventra-host demo, rendered through the built bundle as a user would:
// what the compressor does to them, in the figures the render prints.
#include "scratch_folder.h"
#include "sound_files.h"
#include "start_here.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string host = OLVENTRA_HOST_PATH;
const std::string bundle = OLVENTRA_BUNDLE_PATH;

struct Figures {
    double inputPeak = NAN;
    double outputPeak = NAN;
    double reduction = NAN;
};

Figures figuresOf(const std::string& out)
{
    static const std::regex line(
        R"(input peak (-?[0-9.]+) dBFS, output peak (-?[0-9.]+) dBFS, largest gain reduction ([0-9.]+) dB)");
    std::smatch match;
    Figures figures;
    if (std::regex_search(out, match, line)) {
        figures.inputPeak = std::stod(match[1]);
        figures.outputPeak = std::stod(match[2]);
        figures.reduction = std::stod(match[3]);
    }
    return figures;
}

const std::vector<std::string> startHere = startHereArguments();

class DemoRender : public ScratchFolderTest
{
public:
    // Writes the signal, renders it with `settings`, and returns the printed figures.
    Figures renderSignal(const std::vector<std::string>& demoOptions, const std::vector<std::string>& settings)
    {
        const ToolRun written = runTool(host, concat({"demo", path("in.wav")}, demoOptions));
        EXPECT_EQ(written.exitCode, 0) << written.err;
        const ToolRun rendered = runTool(host, concat({"render", bundle, path("in.wav"), path("out.wav")}, settings));
        EXPECT_EQ(rendered.exitCode, 0) << rendered.err;
        return figuresOf(rendered.out);
    }
};

// A held peak (attack 0, long release) of the -6 dBFS part: 4:1 above -20 dB gives 10.5 dB.
const std::vector<std::string> toneCurve{"--set",  "Threshold=-20", "--set",    "Ratio=4", "--set",
                                         "Knee=0", "--set",         "Attack=0", "--set",   "Release=1000"};

TEST_F(DemoRender, TheToneProgramShowsTheSteadyReductionOfTheStaticCurve)
{
    const Figures held = renderSignal({"--signal", "tone"}, concat(toneCurve, {"--set", "Range=60"}));
    EXPECT_NEAR(held.reduction, 10.5, 0.02);
    EXPECT_NEAR(held.inputPeak, -6.0, 0.01);
    EXPECT_NEAR(held.outputPeak, -16.5, 0.05);
    EXPECT_EQ(readSound(path("in.wav")).info.frames, 3 * 48000);

    const Figures capped = renderSignal({"--signal", "tone"}, concat(toneCurve, {"--set", "Range=3"}));
    EXPECT_NEAR(capped.reduction, 3.0, 0.01);
}

struct DrumCase {
    const char* name;
    std::vector<std::string> demoOptions;
    std::vector<std::string> settings; // on top of Start Here
    double rangeCap;                   // dB
};

class DrumsThroughThePlugIn : public DemoRender, public ::testing::WithParamInterface<DrumCase>
{};

// The drum signal peaks at -1 dBFS, 17 dB over the -18 dB threshold, so its hits are compressed;
// the reduction never exceeds the range, and the output peak drops below the input peak.
TEST_P(DrumsThroughThePlugIn, ReportsPeaksAndAReductionWithinRange)
{
    const Figures f = renderSignal(GetParam().demoOptions, concat(startHere, GetParam().settings));
    EXPECT_NEAR(f.inputPeak, -1.0, 0.01);
    EXPECT_GT(f.reduction, 0.5);
    EXPECT_LE(f.reduction, GetParam().rangeCap + 0.01);
    EXPECT_LT(f.outputPeak, f.inputPeak - 0.5);
    EXPECT_GT(f.outputPeak, f.inputPeak - f.reduction - 0.02)
        << "the output cannot fall more than the largest reduction";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DrumsThroughThePlugIn,
    ::testing::Values(DrumCase{"start_here", {}, {}, 8.0}, DrumCase{"range_3", {}, {"--set", "Range=3"}, 3.0},
                      DrumCase{"hard_4_to_1", {}, {"--set", "Ratio=4", "--set", "Knee=0", "--set", "Attack=0"}, 8.0},
                      DrumCase{"level_style", {}, {"--set", "Style=Level"}, 8.0},
                      DrumCase{"rate_8k", {"--rate", "8000"}, {}, 8.0},
                      DrumCase{"rate_384k", {"--rate", "384000"}, {}, 8.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DemoRender, AHardFourToOneReachesTheEightDecibelRange)
{
    // 17 dB over the threshold asks for 12.75 dB at 4:1; Range stops it at 8.
    const Figures f = renderSignal({}, concat(startHere, {"--set", "Ratio=4", "--set", "Knee=0", "--set", "Attack=0"}));
    EXPECT_NEAR(f.reduction, 8.0, 0.01);
}

TEST_F(DemoRender, EveryRunWritesTheSameFile)
{
    for (const char* signal : {"drums", "tone"}) {
        SCOPED_TRACE(signal);
        ASSERT_EQ(runTool(host, {"demo", path("a.wav"), "--signal", signal}).exitCode, 0);
        ASSERT_EQ(runTool(host, {"demo", path("b.wav"), "--signal", signal}).exitCode, 0);
        std::ifstream a(path("a.wav"), std::ios::binary), b(path("b.wav"), std::ios::binary);
        const std::vector<char> first{std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>()};
        const std::vector<char> second{std::istreambuf_iterator<char>(b), std::istreambuf_iterator<char>()};
        EXPECT_GT(first.size(), 1000u);
        EXPECT_TRUE(first == second);
    }
}

TEST_F(DemoRender, RefusesAnUnknownSignal)
{
    const ToolRun run = runTool(host, {"demo", path("a.wav"), "--signal", "noise"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("drums or tone"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(path("a.wav")));
}

} // namespace
