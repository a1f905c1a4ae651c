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

double peakReduction(const std::string& output) {
    const std::size_t at = output.find("peak reduction ");
    if (at == std::string::npos)
        return NAN;
    return std::stod(output.substr(at + 15));
}

TEST(DemoTool, PrintsTheSteadyReductionOfTheStaticCurve) {
    // A held peak (attack 0, long release) of the -6 dBFS tone: 4:1 above -20 dB gives 10.5 dB.
    const DemoRun run = runDemo("--threshold -20 --ratio 4 --knee 0 --attack 0 --release 1000");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("GR dB"), std::string::npos);
    EXPECT_NEAR(peakReduction(run.output), 10.5, 0.02) << run.output;

    const DemoRun capped = runDemo("--threshold -20 --ratio 4 --knee 0 --attack 0 --release 1000 --range 3");
    ASSERT_EQ(capped.exitCode, 0) << capped.output;
    EXPECT_NEAR(peakReduction(capped.output), 3.0, 0.01);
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
    EXPECT_EQ(run.output.find("peak reduction"), std::string::npos);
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
                    BadArgs{"bad_style", "--style loud", "style must be"}),
    [](const auto& info) { return std::string(info.param.name); });

std::uint32_t read32(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

TEST(DemoTool, WritesAFloatWaveFileOfTheProcessedTone) {
    const std::string path = testing::TempDir() + "olventra_demo_test.wav";
    std::remove(path.c_str());
    const DemoRun run = runDemo("--rate 8000 --knee 0 --attack 0 --release 1000 --wav '" + path + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;

    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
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

TEST(DemoTool, ReportsAFileItCannotWrite) {
    const std::string path = testing::TempDir() + "no_such_folder_olventra/out.wav";
    const DemoRun run = runDemo("--wav '" + path + "'");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("could not write"), std::string::npos);
    EXPECT_FALSE(std::ifstream(path).good());
}

} // namespace
