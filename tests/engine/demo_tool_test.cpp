// Runs the built olventra-demo executable the way a user does.
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct DemoRun {
    int exitCode = -1;
    std::string output; // stdout and stderr
};

DemoRun runDemo(const std::string& args) {
    const std::string command = std::string("'") + OLVENTRA_DEMO_PATH + "' " + args + " 2>&1";
    DemoRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The number printed after a summary label, NAN when the line is missing.
double figure(const std::string& output, const std::string& label) {
    const std::size_t at = output.find("\n" + label + " ");
    if (at == std::string::npos)
        return NAN;
    return std::stod(output.substr(at + 1 + label.size()));
}

double peakReduction(const std::string& output) { return figure(output, "largest gain reduction"); }

constexpr const char* kToneCurve = "--signal tone --threshold -20 --ratio 4 --knee 0 --attack 0 --release 1000";

TEST(DemoTool, PrintsTheSteadyReductionOfTheStaticCurve) {
    // A held peak (attack 0, long release) of the -6 dBFS tone: 4:1 above -20 dB gives 10.5 dB.
    const DemoRun run = runDemo(std::string(kToneCurve) + " --range 60 --table");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("GR dB"), std::string::npos);
    EXPECT_NEAR(peakReduction(run.output), 10.5, 0.02) << run.output;
    EXPECT_NEAR(figure(run.output, "input peak"), -6.0, 0.01) << run.output;
    EXPECT_NEAR(figure(run.output, "output peak"), -16.5, 0.05) << run.output;

    const DemoRun capped = runDemo(std::string(kToneCurve) + " --range 3");
    ASSERT_EQ(capped.exitCode, 0) << capped.output;
    EXPECT_NEAR(peakReduction(capped.output), 3.0, 0.01);
    EXPECT_EQ(capped.output.find("GR dB"), std::string::npos) << "the 50 ms table is printed only on request";
}

struct DrumCase {
    const char* name;
    const char* args;
    double rangeCap; // dB
};

class DemoToolOnDrums : public testing::TestWithParam<DrumCase> {};

// The drum signal peaks at -1 dBFS, 17 dB over the -18 dB threshold, so its hits are compressed;
// the reduction never exceeds the range, and the output peak drops below the input peak.
TEST_P(DemoToolOnDrums, ReportsPeaksAndAReductionWithinRange) {
    const DemoRun run = runDemo(GetParam().args);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const double in = figure(run.output, "input peak");
    const double out = figure(run.output, "output peak");
    const double reduction = peakReduction(run.output);
    EXPECT_NEAR(in, -1.0, 0.005) << run.output;
    EXPECT_GT(reduction, 0.5) << run.output;
    EXPECT_LE(reduction, GetParam().rangeCap) << run.output;
    EXPECT_LT(out, in - 0.5) << run.output;
    EXPECT_GT(out, in - reduction - 0.01) << "the output cannot fall more than the largest reduction";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DemoToolOnDrums,
    testing::Values(DrumCase{"defaults", "", 8.0}, DrumCase{"range_3", "--range 3", 3.0},
                    DrumCase{"hard_4_to_1_range_8", "--ratio 4 --knee 0 --attack 0", 8.0},
                    DrumCase{"level_style", "--style level", 8.0}, DrumCase{"rate_8k", "--rate 8000", 8.0},
                    DrumCase{"rate_384k", "--rate 384000", 8.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DemoTool, DefaultsAreTheGentleBusSettingsOnTheDrumSignal) {
    const DemoRun run = runDemo("");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("drum signal, 2.00 s at 48000 Hz"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("threshold -18 dB, ratio 2:1, knee 6 dB, attack 15 ms, release 110 ms, range 8 dB"),
              std::string::npos)
        << run.output;
    // A hard 8 dB range cap is reached by 4:1 at attack 0 (17 dB over threshold asks for 12.75 dB).
    const DemoRun capped = runDemo("--ratio 4 --knee 0 --attack 0");
    ASSERT_EQ(capped.exitCode, 0) << capped.output;
    EXPECT_NEAR(peakReduction(capped.output), 8.0, 0.005) << capped.output;
}

TEST(DemoTool, HelpExitsCleanly) {
    const DemoRun run = runDemo("--help");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("usage: olventra-demo"), std::string::npos);
}

struct BadArgs {
    const char* name;
    const char* args;
    const char* message;
};

class DemoToolRefuses : public testing::TestWithParam<BadArgs> {};

TEST_P(DemoToolRefuses, WithUsageAndExitCodeTwo) {
    const DemoRun run = runDemo(GetParam().args);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find(GetParam().message), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("usage: olventra-demo"), std::string::npos);
    EXPECT_TRUE(std::isnan(peakReduction(run.output))) << "no figures after a refusal";
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, DemoToolRefuses,
    testing::Values(BadArgs{"ratio_too_high", "--ratio 50", "out of range"},
                    BadArgs{"mix_over_100", "--mix 150", "out of range"},
                    BadArgs{"low_cut_between_steps", "--low-cut 5", "out of range"},
                    BadArgs{"rate_too_low", "--rate 1000", "out of range"},
                    BadArgs{"not_a_number", "--ratio 4x", "not a number"},
                    BadArgs{"nan", "--threshold nan", "not a number"},
                    BadArgs{"overflow", "--attack 1e999", "not a number"},
                    BadArgs{"empty_value", "--knee ''", "not a number"},
                    BadArgs{"missing_value", "--ratio", "missing value"},
                    BadArgs{"unknown_option", "--volume 3", "unknown option"},
                    BadArgs{"bad_style", "--style loud", "style must be"},
                    BadArgs{"bad_signal", "--signal noise", "signal must be"}),
    [](const auto& info) { return std::string(info.param.name); });

std::uint32_t read32(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(DemoTool, WritesAFloatWaveFileOfTheProcessedTone) {
    const std::string path = testing::TempDir() + "olventra_demo_test.wav";
    std::remove(path.c_str());
    const DemoRun run = runDemo("--rate 8000 " + std::string(kToneCurve) + " --range 60 --wav '" + path + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;

    const std::vector<unsigned char> b = readFile(path);
    const std::size_t frames = 3 * 8000;
    ASSERT_EQ(b.size(), 58 + frames * 8);
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    EXPECT_EQ(read32(b, 4), b.size() - 8);
    EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(read32(b, 20) & 0xffff, 3u);          // IEEE float
    EXPECT_EQ(read32(b, 20) >> 16, 2u);             // stereo
    EXPECT_EQ(read32(b, 24), 8000u);                // sample rate
    EXPECT_EQ(std::memcmp(b.data() + 38, "fact", 4), 0);
    EXPECT_EQ(read32(b, 46), frames);
    EXPECT_EQ(std::memcmp(b.data() + 50, "data", 4), 0);
    EXPECT_EQ(read32(b, 54), frames * 8);

    // The loud second is compressed by 10.5 dB: its peak lands near -16.5 dBFS.
    float loudPeak = 0.0f;
    for (std::size_t i = 6000; i < 12000; ++i) {
        float left = 0.0f;
        std::memcpy(&left, b.data() + 58 + i * 8, 4);
        loudPeak = std::max(loudPeak, std::fabs(left));
    }
    EXPECT_NEAR(20.0 * std::log10(loudPeak), -16.5, 0.05);
    std::remove(path.c_str());
}

TEST(DemoTool, RendersTheSameDrumFileInEveryRun) {
    const std::string first = testing::TempDir() + "olventra_demo_first.wav";
    const std::string second = testing::TempDir() + "olventra_demo_second.wav";
    ASSERT_EQ(runDemo("--wav '" + first + "'").exitCode, 0);
    ASSERT_EQ(runDemo("--wav '" + second + "'").exitCode, 0);
    const std::vector<unsigned char> a = readFile(first);
    EXPECT_EQ(a.size(), 58u + 96000u * 8u);
    EXPECT_TRUE(a == readFile(second));
    std::remove(first.c_str());
    std::remove(second.c_str());
}

TEST(DemoTool, ReportsAFileItCannotWrite) {
    const std::string path = testing::TempDir() + "no_such_folder_olventra/out.wav";
    const DemoRun run = runDemo("--wav '" + path + "'");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("could not write"), std::string::npos);
    EXPECT_FALSE(std::ifstream(path).good());
}

} // namespace
