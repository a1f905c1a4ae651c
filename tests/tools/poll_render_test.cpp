// olventra-host render --poll: a real-time render whose telemetry is polled as the editor polls
// it, run as users run it on real files, checked against a render without polling.
#include "sound_files.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string host = OLVENTRA_HOST_PATH;
const std::string bundle = OLVENTRA_BUNDLE_PATH;

constexpr int wav24 = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
constexpr int rate = 48000;
constexpr double seconds = 3.0;
constexpr long frames = static_cast<long>(seconds * rate);
constexpr double amplitude = 0.9; // -0.92 dBFS

const std::vector<std::string> startHere{"--set", "Threshold=-18", "--set", "Ratio=2",     "--set", "Knee=6",
                                         "--set", "Attack=15",     "--set", "Release=110", "--set", "Range=8"};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

double toDecibels(double linear)
{
    return 20.0 * std::log10(linear);
}

// One "  2.0 s  packet 61  keyed 0 engaged 1 idle 0  in ... dBFS  out ... dBFS  reduction ... dB" line.
struct Report {
    double seconds;
    std::uint64_t sequence;
    int keyed, engaged, idle;
    double in, out, reduction; // dBFS, dBFS ("-inf" as -infinity), dB
};

struct Summary {
    std::uint64_t received = 0, first = 0, last = 0, blocks = 0;
    bool found = false;
};

double level(const std::string& text)
{
    return text == "-inf" ? -INFINITY : std::stod(text);
}

std::vector<Report> parseReports(const std::string& out)
{
    static const std::regex line(R"(^ *([0-9.]+) s  packet ([0-9]+)  keyed ([01]) engaged ([01]) idle ([01])  )"
                                 R"(in (-inf|-?[0-9.]+) dBFS  out (-inf|-?[0-9.]+) dBFS  reduction ([0-9.]+) dB$)");
    std::vector<Report> reports;
    std::smatch match;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        const std::string text = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (std::regex_match(text, match, line))
            reports.push_back({std::stod(match[1]), std::stoull(match[2]), std::stoi(match[3]), std::stoi(match[4]),
                               std::stoi(match[5]), level(match[6]), level(match[7]), std::stod(match[8])});
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return reports;
}

Summary parseSummary(const std::string& out)
{
    static const std::regex line(
        R"((^|\n)telemetry: ([0-9]+) packets received, sequence ([0-9]+) to ([0-9]+), ([0-9]+) queue blocks delivered\n)");
    Summary summary;
    std::smatch match;
    if (std::regex_search(out, match, line)) {
        summary = {std::stoull(match[2]), std::stoull(match[3]), std::stoull(match[4]), std::stoull(match[5]), true};
    }
    return summary;
}

// What the packets of one setting must show.
struct PollCase {
    const char* name;
    std::vector<std::string> options; // "KEY" stands for the key file's path
    int keyed;
    int engaged;
    double leastReduction; // dB
    double mostReduction;  // dB
};

const PollCase pollCases[] = {
    // 17 dB above the threshold at ratio 2 asks for 8.5 dB; Range holds it to 8 dB.
    {"StartHere", startHere, 0, 1, 4.0, 8.01},
    // Bypassed: the bins carry the input only.
    {"Bypassed", concat(startHere, {"--set", "Bypass=On"}), 0, 0, 0.0, 0.0},
    // A loud key drives the detector far past the threshold; Range still limits the reduction.
    {"ExternalKey", concat(startHere, {"--set", "External Key=On", "--key", "KEY"}), 1, 1, 4.0, 8.01},
};

class PollRender : public ::testing::TestWithParam<PollCase>
{
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/olventra-poll-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        writeSound(path("in.wav"), wav24, rate, 2, frames,
                   [](long f, int) { return amplitude * std::sin(2.0 * M_PI * 220.0 * f / rate); });
        writeSound(path("key.wav"), wav24, rate, 2, frames,
                   [](long f, int) { return 0.95 * std::sin(2.0 * M_PI * 90.0 * f / rate); });
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    std::vector<std::string> options() const
    {
        std::vector<std::string> result = GetParam().options;
        for (std::string& option : result) {
            if (option == "KEY")
                option = path("key.wav");
        }
        return result;
    }

    fs::path dir;
};

TEST_P(PollRender, ReportsRisingPacketsOfTheSettingAndLeavesTheAudioAlone)
{
    const PollCase& c = GetParam();

    const auto began = std::chrono::steady_clock::now();
    const ToolRun polled =
        runTool(host, concat({"render", bundle, path("in.wav"), path("polled.wav"), "--poll"}, options()));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ASSERT_EQ(polled.exitCode, 0) << polled.err;
    EXPECT_GE(wall, seconds - 0.05) << "a polled render plays in real time";

    const ToolRun plain = runTool(host, concat({"render", bundle, path("in.wav"), path("plain.wav")}, options()));
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(readSound(path("polled.wav")).integers, readSound(path("plain.wav")).integers)
        << "telemetry must not change the audio";
    EXPECT_EQ(plain.out.find("telemetry"), std::string::npos) << "only --poll polls";

    const Summary summary = parseSummary(polled.out);
    ASSERT_TRUE(summary.found) << polled.out;
    // Thirty packets a second leave the processor; the 33 ms poll takes nearly all of them.
    EXPECT_GE(summary.received, 20u) << polled.out;
    EXPECT_LE(summary.first, summary.last);
    EXPECT_GE(summary.last - summary.first + 1, summary.received) << "each packet counted once";
    EXPECT_GE(summary.last, 60u) << "two seconds and more of packets";
    EXPECT_LE(summary.last, 91u) << "at most one packet per 1600 frames";
    EXPECT_GT(summary.blocks, 0u) << "the host's data-exchange queue carried packets";

    const std::vector<Report> reports = parseReports(polled.out);
    ASSERT_GE(reports.size(), 2u) << polled.out;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const Report& r = reports[i];
        SCOPED_TRACE(i);
        EXPECT_NEAR(r.seconds, static_cast<double>(i + 1), 0.3) << "one line a second";
        if (i > 0) {
            EXPECT_GT(r.sequence, reports[i - 1].sequence) << "sequences rise";
        }
        EXPECT_LE(r.sequence, summary.last);
        EXPECT_EQ(r.keyed, c.keyed);
        EXPECT_EQ(r.engaged, c.engaged);
        EXPECT_EQ(r.idle, 0) << "a playing tone changes every bin";
        EXPECT_NEAR(r.in, toDecibels(amplitude), 0.02);
        EXPECT_GE(r.reduction, c.leastReduction);
        EXPECT_LE(r.reduction, c.mostReduction);
        if (c.engaged == 0) {
            EXPECT_EQ(r.out, -INFINITY) << "bypassed bins hold no output";
        }
    }
    // The second line's second of audio starts after the attack: the output is held down.
    const Report& settled = reports[1];
    if (c.engaged == 1) {
        EXPECT_NEAR(settled.out, settled.in - settled.reduction, 0.5) << polled.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, PollRender, ::testing::ValuesIn(pollCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
