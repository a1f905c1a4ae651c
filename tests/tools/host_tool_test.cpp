// olventra-host as users run it: real files on disk, the built bundle, the built binary.
#include "scratch_folder.h"
#include "sound_files.h"
#include "start_here.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string host = OLVENTRA_HOST_PATH;
const std::string bundle = OLVENTRA_BUNDLE_PATH;

constexpr int wav24 = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
constexpr int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int wavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

const std::vector<std::string> startHere = startHereArguments();

double tone(long frame, int rate, double amplitude, double hz = 220.0)
{
    return amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(frame) / rate);
}

// A scratch folder per test.
class HostTool : public ScratchFolderTest
{
public:
    std::set<std::string> entries() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }

    // A stereo 48 kHz 24-bit tone of one second at half scale.
    std::string standardInput()
    {
        const std::string file = path("in.wav");
        writeSound(file, wav24, 48000, 2, 48000, [](long f, int c) { return tone(f, 48000, c == 0 ? 0.5 : -0.5); });
        return file;
    }

    ToolRun render(const std::string& in, const std::string& out, const std::vector<std::string>& options = {})
    {
        return runTool(host, concat({"render", bundle, in, out}, options));
    }
};

void expectOneErrorLine(const ToolRun& run)
{
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.exitCode, -1) << "crashed";
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("olventra-host: error: ", 0), 0u) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
}

// One refused command line: what to put on disk first, the options, and a word the message names.
struct RefusedCase {
    const char* what;
    std::function<std::vector<std::string>(HostTool&, const std::string& in, const std::string& out)> arguments;
    const char* mentions;
};

class RefusedRender : public HostTool, public ::testing::WithParamInterface<RefusedCase>
{};

TEST_P(RefusedRender, PrintsOneErrorLineAndWritesNothing)
{
    const RefusedCase& c = GetParam();
    const std::string in = standardInput();
    const std::string out = path("out.wav");
    const std::vector<std::string> args = c.arguments(*this, in, out);
    const std::set<std::string> before = entries();
    const Sound inputBefore = readSound(in);

    const ToolRun run = runTool(host, args);
    expectOneErrorLine(run);
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(entries(), before) << "a temporary file was left behind";
    EXPECT_EQ(readSound(in).integers, inputBefore.integers) << "the input changed";
    for (const char* kind : {"pipe", "link.wav"}) {
        if (fs::exists(fs::symlink_status(dir / kind))) {
            EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(dir / kind))) << kind << " was replaced";
        }
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

std::vector<std::string> renderArgs(const std::string& in, const std::string& out,
                                    const std::vector<std::string>& options)
{
    return concat({"render", bundle, in, out}, options);
}

std::string writeText(HostTool& test, const std::string& name, const std::string& text)
{
    const std::string file = test.path(name);
    std::ofstream(file) << text;
    return file;
}

const RefusedCase refusedCases[] = {
    {"missing input", [](HostTool& t, auto&, auto& out) { return renderArgs(t.path("missing.wav"), out, {}); },
     "missing.wav"},
    {"input is not audio",
     [](HostTool& t, auto&, auto& out) { return renderArgs(writeText(t, "text.wav", "not audio at all\n"), out, {}); },
     "text.wav"},
    {"input is a folder", [](HostTool& t, auto&, auto& out) { return renderArgs(t.dir.string(), out, {}); },
     "not a file"},
    {"three channels",
     [](HostTool& t, auto&, auto& out) {
         writeSound(t.path("three.wav"), wav16, 48000, 3, 100, [](long, int) { return 0.1; });
         return renderArgs(t.path("three.wav"), out, {});
     },
     "3 channels"},
    {"rate below 8 kHz",
     [](HostTool& t, auto&, auto& out) {
         writeSound(t.path("slow.wav"), wav16, 4000, 1, 100, [](long, int) { return 0.1; });
         return renderArgs(t.path("slow.wav"), out, {});
     },
     "4000 Hz"},
    {"unknown parameter",
     [](HostTool&, auto& in, auto& out) {
         return renderArgs(in, out, {"--set", "Loudness=3"});
     },
     "Loudness"},
    {"value above the range",
     [](HostTool&, auto& in, auto& out) {
         return renderArgs(in, out, {"--set", "Ratio=41"});
     },
     "Ratio"},
    {"value below the range",
     [](HostTool&, auto& in, auto& out) {
         return renderArgs(in, out, {"--set", "Threshold=-80.5"});
     },
     "Threshold"},
    {"no such step",
     [](HostTool&, auto& in, auto& out) {
         return renderArgs(in, out, {"--set", "Style=Loud"});
     },
     "Loud"},
    {"value that is no number",
     [](HostTool&, auto& in, auto& out) {
         return renderArgs(in, out, {"--set", "Attack=fast"});
     },
     "fast"},
    {"--set without a value",
     [](HostTool&, auto& in, auto& out) {
         return renderArgs(in, out, {"--set", "Threshold"});
     },
     "NAME=VALUE"},
    {"automation line with two fields",
     [](HostTool& t, auto& in, auto& out) {
         return renderArgs(in, out, {"--automate", writeText(t, "a.txt", "# ok\nThreshold 0 -10\nRatio 100\n")});
     },
     "a.txt:3"},
    {"automation sample that is no number",
     [](HostTool& t, auto& in, auto& out) {
         return renderArgs(in, out, {"--automate", writeText(t, "a.txt", "Threshold soon -10\n")});
     },
     "a.txt:1"},
    {"automation sample before the start",
     [](HostTool& t, auto& in, auto& out) {
         return renderArgs(in, out, {"--automate", writeText(t, "a.txt", "Threshold -1 -10\n")});
     },
     "a.txt:1"},
    {"automation of an unknown parameter",
     [](HostTool& t, auto& in, auto& out) {
         return renderArgs(in, out, {"--automate", writeText(t, "a.txt", "\nLoudness 10 1\n")});
     },
     "a.txt:2"},
    {"automation value out of range",
     [](HostTool& t, auto& in, auto& out) {
         return renderArgs(in, out, {"--automate", writeText(t, "a.txt", "Key Low Cut 10 500\n")});
     },
     "Key Low Cut"},
    {"missing automation file",
     [](HostTool& t, auto& in, auto& out) {
         return renderArgs(in, out, {"--automate", t.path("none.txt")});
     },
     "none.txt"},
    {"key at another rate",
     [](HostTool& t, auto& in, auto& out) {
         writeSound(t.path("key.wav"), wav16, 44100, 1, 4410, [](long f, int) { return tone(f, 44100, 0.5); });
         return renderArgs(in, out, {"--key", t.path("key.wav")});
     },
     "44100"},
    {"missing key file",
     [](HostTool& t, auto& in, auto& out) {
         return renderArgs(in, out, {"--key", t.path("nokey.wav")});
     },
     "nokey.wav"},
    {"block size 0",
     [](HostTool&, auto& in, auto& out) {
         return renderArgs(in, out, {"--block", "0"});
     },
     "block"},
    {"block size above 8192",
     [](HostTool&, auto& in, auto& out) {
         return renderArgs(in, out, {"--block", "8193"});
     },
     "block"},
    {"block size that is no number",
     [](HostTool&, auto& in, auto& out) {
         return renderArgs(in, out, {"--block", "big"});
     },
     "block"},
    {"block size missing", [](HostTool&, auto& in, auto& out) { return renderArgs(in, out, {"--block"}); }, "--block"},
    {"unknown option", [](HostTool&, auto& in, auto& out) { return renderArgs(in, out, {"--louder"}); }, "--louder"},
    {"missing output argument",
     [](HostTool&, auto& in, auto&) {
         return std::vector<std::string>{"render", bundle, in};
     },
     "missing"},
    {"bundle without a module",
     [](HostTool& t, auto& in, auto& out) {
         fs::create_directories(t.dir / "Empty.vst3");
         return std::vector<std::string>{"render", t.path("Empty.vst3"), in, out};
     },
     "Empty.vst3"},
    {"module that is not a library",
     [](HostTool& t, auto& in, auto& out) {
         fs::create_directories(t.dir / "Broken.vst3/Contents/x86_64-linux");
         writeText(t, "Broken.vst3/Contents/x86_64-linux/Broken.so", "garbage");
         return std::vector<std::string>{"render", t.path("Broken.vst3"), in, out};
     },
     "Broken.so"},
    {"missing bundle",
     [](HostTool& t, auto& in, auto& out) {
         return std::vector<std::string>{"render", t.path("Nowhere.vst3"), in, out};
     },
     "Nowhere.vst3"},
    {"output folder missing", [](HostTool& t, auto& in, auto&) { return renderArgs(in, t.path("sub/out.wav"), {}); },
     "sub"},
    // The result is renamed over OUT: only a new or a regular file may be replaced, never an input.
    {"output is a FIFO",
     [](HostTool& t, auto& in, auto&) {
         EXPECT_EQ(mkfifo(t.path("pipe").c_str(), 0600), 0);
         return renderArgs(in, t.path("pipe"), {});
     },
     "FIFO"},
    {"output is a symbolic link",
     [](HostTool& t, auto& in, auto&) {
         writeText(t, "target.wav", "kept");
         fs::create_symlink(t.path("target.wav"), t.path("link.wav"));
         return renderArgs(in, t.path("link.wav"), {});
     },
     "symbolic link"},
    {"output is a character device", [](HostTool&, auto& in, auto&) { return renderArgs(in, "/dev/null", {}); },
     "character device"},
    {"output is the input by another name",
     [](HostTool& t, auto& in, auto&) { return renderArgs(in, (t.dir / "." / "in.wav").string(), {}); },
     "is the input file"},
    {"output is the key file",
     [](HostTool& t, auto& in, auto&) {
         writeSound(t.path("key.wav"), wav16, 48000, 1, 4800, [](long f, int) { return tone(f, 48000, 0.5); });
         return renderArgs(in, t.path("key.wav"), {"--key", t.path("key.wav")});
     },
     "is the key file"},
    {"output named -", [](HostTool&, auto& in, auto&) { return renderArgs(in, "-", {}); }, "named \"-\""},
    {"automation file is a folder",
     [](HostTool& t, auto& in, auto& out) {
         return renderArgs(in, out, {"--automate", t.dir.string()});
     },
     "is a folder"},
    {"automation line with a fourth field",
     [](HostTool& t, auto& in, auto& out) {
         return renderArgs(in, out, {"--automate", writeText(t, "a.txt", "Key Low Cut 0 100 5\n")});
     },
     "a.txt:1: too many fields"},
    {"automation sample beyond any file",
     [](HostTool& t, auto& in, auto& out) {
         return renderArgs(in, out, {"--automate", writeText(t, "a.txt", "Threshold 99999999999999999999 -10\n")});
     },
     "too large"},
    {"bundle that is a text file",
     [](HostTool& t, auto& in, auto& out) {
         return std::vector<std::string>{"render", writeText(t, "notes.txt", "text\n"), in, out};
     },
     "not a VST 3 bundle"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RefusedRender, ::testing::ValuesIn(refusedCases), [](const auto& info) {
    std::string name = info.param.what;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

TEST_F(HostTool, AFailedRenderLeavesAnEarlierOutputUntouched)
{
    const std::string in = standardInput();
    const std::string out = writeText(*this, "out.wav", "an earlier result");
    expectOneErrorLine(render(in, out, {"--set", "Threshold=5"}));
    std::ifstream file(out);
    const std::string kept((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "an earlier result");
}

struct FormatCase {
    const char* what;
    int format;
    int rate;
    int channels;
};

const FormatCase formatCases[] = {
    {"wav_16_bit_stereo_44k", wav16, 44100, 2},
    {"wav_24_bit_mono_96k", wav24, 96000, 1},
    {"wav_float_stereo_48k", wavFloat, 48000, 2},
    {"wav_double_mono_8k", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 8000, 1},
    {"wav_32_bit_stereo_384k", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 384000, 2},
    {"aiff_24_bit_stereo_22k", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 22050, 2},
    {"flac_16_bit_mono_32k", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 32000, 1},
};

class FormatRender : public HostTool, public ::testing::WithParamInterface<FormatCase>
{};

// Half a second of a loud tone with quiet bursts, so that compression is audible.
void writeTestSignal(const std::string& file, const FormatCase& c)
{
    writeSound(file, c.format, c.rate, c.channels, c.rate / 2, [&](long f, int channel) {
        const double level = (f / (c.rate / 20)) % 2 == 0 ? 0.8 : 0.05;
        return tone(f, c.rate, channel == 0 ? level : -0.7 * level, 330.0);
    });
}

TEST_P(FormatRender, WritesTheInputsFormatRateAndLength)
{
    const FormatCase& c = GetParam();
    const std::string in = path("in.audio");
    const std::string out = path("out.audio");
    writeTestSignal(in, c);
    const ToolRun run = render(in, out, startHere);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    const Sound input = readSound(in);
    const Sound output = readSound(out);
    EXPECT_EQ(output.info.format, c.format);
    EXPECT_EQ(output.info.samplerate, c.rate);
    EXPECT_EQ(output.info.channels, c.channels);
    EXPECT_EQ(output.info.frames, input.info.frames);
    EXPECT_NE(output.values, input.values) << "the settings compress this signal";
    EXPECT_EQ(entries(), (std::set<std::string>{"in.audio", "out.audio"}));
}

TEST_P(FormatRender, BypassedRenderEqualsTheInputExactlyInBothPrecisions)
{
    const FormatCase& c = GetParam();
    const std::string in = path("in.audio");
    writeTestSignal(in, c);
    const Sound input = readSound(in);
    for (const bool doublePrecision : {false, true}) {
        SCOPED_TRACE(doublePrecision ? "64-bit" : "32-bit");
        const std::string out = path(doublePrecision ? "out64.audio" : "out32.audio");
        std::vector<std::string> options = concat(startHere, {"--set", "Bypass=On", "--set", "Makeup=12"});
        if (doublePrecision)
            options.push_back("--double");
        const ToolRun run = render(in, out, options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Sound output = readSound(out);
        const int subtype = c.format & SF_FORMAT_SUBMASK;
        if ((subtype == SF_FORMAT_PCM_32 || subtype == SF_FORMAT_DOUBLE) && !doublePrecision) {
            // 32-bit integers and doubles do not survive 32-bit floats; everything else is exact.
            ASSERT_EQ(output.values.size(), input.values.size());
            for (std::size_t i = 0; i < input.values.size(); ++i)
                ASSERT_NEAR(output.values[i], input.values[i], 1e-7) << "sample " << i;
        } else {
            EXPECT_EQ(output.integers, input.integers);
            EXPECT_EQ(output.values, input.values);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatRender, ::testing::ValuesIn(formatCases),
                         [](const auto& info) { return std::string(info.param.what); });

struct Summary {
    double inputPeak = NAN;
    double outputPeak = NAN;
    double reduction = NAN;
};

Summary parseSummary(const std::string& out)
{
    static const std::regex line(
        R"(input peak (-?[0-9.]+|-inf) dBFS, output peak (-?[0-9.]+|-inf) dBFS, largest gain reduction ([0-9.]+) dB\n)");
    std::smatch match;
    Summary summary;
    if (std::regex_search(out, match, line)) {
        auto number = [](const std::string& text) { return text == "-inf" ? -INFINITY : std::stod(text); };
        summary.inputPeak = number(match[1]);
        summary.outputPeak = number(match[2]);
        summary.reduction = number(match[3]);
    }
    return summary;
}

TEST_F(HostTool, StartHereSettingsReduceThePeak)
{
    // A tone rising from -26 dBFS to -1 dBFS over two seconds: its peak comes when the
    // compressor has long settled, at most Range = 8 dB below it.
    const std::string in = path("rising.wav");
    const long frames = 96000;
    writeSound(in, wav24, 48000, 2, frames, [&](long f, int) {
        const double amplitude = 0.05 + 0.84 * static_cast<double>(f) / frames;
        return tone(f, 48000, amplitude);
    });
    const ToolRun run = render(in, path("out.wav"), startHere);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Summary summary = parseSummary(run.out);
    const double inputPeak = peakOf(readSound(in));
    const double outputPeak = peakOf(readSound(path("out.wav")));
    EXPECT_LT(outputPeak, inputPeak * std::pow(10.0, -3.0 / 20.0)) << "at least 3 dB less";
    EXPECT_GT(outputPeak, inputPeak * std::pow(10.0, -8.5 / 20.0)) << "Range limits the reduction to 8 dB";
    EXPECT_NEAR(summary.inputPeak, 20.0 * std::log10(inputPeak), 0.01);
    EXPECT_NEAR(summary.outputPeak, 20.0 * std::log10(outputPeak), 0.01);
    EXPECT_GT(summary.reduction, 3.0);
    EXPECT_LE(summary.reduction, 8.01);
}

TEST_F(HostTool, SummaryOfAnUntouchedSignal)
{
    const ToolRun run = render(standardInput(), path("out.wav"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Default settings do not compress; a half-scale tone peaks at -6.02 dBFS.
    EXPECT_EQ(run.out, "input peak -6.02 dBFS, output peak -6.02 dBFS, largest gain reduction 0 dB\n");
}

TEST_F(HostTool, ResultDoesNotDependOnTheBlockSize)
{
    const std::string in = standardInput();
    for (const bool doublePrecision : {false, true}) {
        SCOPED_TRACE(doublePrecision ? "64-bit" : "32-bit");
        std::vector<Sound> results;
        for (const char* block : {"512", "1", "37", "8192"}) {
            std::vector<std::string> options = concat(startHere, {"--block", block});
            if (doublePrecision)
                options.push_back("--double");
            const ToolRun run = render(in, path("out.wav"), options);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            results.push_back(readSound(path("out.wav")));
        }
        for (std::size_t i = 1; i < results.size(); ++i)
            EXPECT_EQ(results[i].integers, results[0].integers) << "block size #" << i;
    }
}

TEST_F(HostTool, SixtyFourBitRenderAgreesWithThirtyTwoBit)
{
    const std::string in = standardInput();
    ASSERT_EQ(render(in, path("a.wav"), startHere).exitCode, 0);
    ASSERT_EQ(render(in, path("b.wav"), concat(startHere, {"--double"})).exitCode, 0);
    const Sound a = readSound(path("a.wav"));
    const Sound b = readSound(path("b.wav"));
    ASSERT_EQ(a.values.size(), b.values.size());
    for (std::size_t i = 0; i < a.values.size(); ++i)
        ASSERT_NEAR(a.values[i], b.values[i], 1e-4) << "sample " << i;
}

TEST_F(HostTool, AutomationSwitchesBypassAtItsSample)
{
    // Bypass comes on at sample 20000, inside a 512-frame block: the output is still compressed
    // just before it and is the input exactly once the 2 ms (96-frame) cross-fade has run.
    const std::string in = standardInput();
    const std::string automation = writeText(*this, "auto.txt", "# bypass mid-block\nBypass 20000 On\n");
    const ToolRun run = render(in, path("out.wav"), concat(startHere, {"--automate", automation}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Sound input = readSound(in);
    const Sound output = readSound(path("out.wav"));
    ASSERT_EQ(input.integers.size(), output.integers.size());
    const std::size_t channels = 2;
    for (std::size_t frame = 20000 + 96; frame < 48000; ++frame)
        for (std::size_t c = 0; c < channels; ++c)
            ASSERT_EQ(output.integers[frame * channels + c], input.integers[frame * channels + c]) << "frame " << frame;
    std::size_t compressed = 0;
    for (std::size_t frame = 19900; frame < 20000; ++frame)
        compressed += output.integers[frame * channels] != input.integers[frame * channels];
    EXPECT_GT(compressed, 90u) << "before the point the signal is compressed";
}

TEST_F(HostTool, AutomationRampsAContinuousParameterAcrossBlocks)
{
    // Makeup from 0 dB at sample 0 to +6.0206 dB (a gain of 2) at sample 24000 on a signal the
    // default settings leave alone: the makeup in dB rises along a straight line through many
    // blocks, then holds.
    const std::string in = standardInput();
    const std::string automation = writeText(*this, "auto.txt", "Makeup 0 0\nMakeup 24000 6.0206\n");
    for (const char* block : {"512", "100"}) {
        SCOPED_TRACE(block);
        const ToolRun run = render(in, path("out.wav"), {"--automate", automation, "--double", "--block", block});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Sound input = readSound(in);
        const Sound output = readSound(path("out.wav"));
        auto gainAt = [&](std::size_t frame) {
            while (std::abs(input.values[frame * 2]) < 0.2) // a large input gives a precise ratio
                ++frame;
            return std::pair{frame, output.values[frame * 2] / input.values[frame * 2]};
        };
        for (std::size_t probe : {3000u, 6000u, 12000u, 18000u, 23000u, 30000u, 47000u}) {
            const auto [frame, gain] = gainAt(probe);
            const double expectedDb = 6.0206 * std::min(1.0, static_cast<double>(frame) / 24000.0);
            EXPECT_NEAR(20.0 * std::log10(gain), expectedDb, 0.01) << "frame " << frame;
        }
    }
}

TEST_F(HostTool, TheKeyFileDrivesTheDetectorWhenExternalKeyIsOn)
{
    const std::string in = standardInput();
    writeSound(path("silent.wav"), wav16, 48000, 1, 48000, [](long, int) { return 0.0; });
    writeSound(path("loud.wav"), wav16, 48000, 2, 48000, [](long f, int) { return tone(f, 48000, 0.9, 100.0); });
    const std::vector<std::string> keyed{"--set", "External Key=On", "--set", "Threshold=-30", "--set", "Ratio=10"};

    const ToolRun silent = render(in, path("a.wav"), concat(keyed, {"--key", path("silent.wav")}));
    ASSERT_EQ(silent.exitCode, 0) << silent.err;
    EXPECT_LT(parseSummary(silent.out).reduction, 0.01) << "a silent key never crosses the threshold";

    const ToolRun loud = render(in, path("b.wav"), concat(keyed, {"--key", path("loud.wav")}));
    ASSERT_EQ(loud.exitCode, 0) << loud.err;
    EXPECT_GT(parseSummary(loud.out).reduction, 10.0) << "a loud mono key compresses a stereo input";

    const ToolRun internal = render(in, path("c.wav"), {"--set", "Threshold=-30", "--set", "Ratio=10"});
    ASSERT_EQ(internal.exitCode, 0) << internal.err;
    EXPECT_GT(parseSummary(internal.out).reduction, 5.0);
}

TEST_F(HostTool, MonoInputGivesMonoOutput)
{
    writeSound(path("mono.wav"), wav24, 44100, 1, 22050, [](long f, int) { return tone(f, 44100, 0.9); });
    const ToolRun run = render(path("mono.wav"), path("out.wav"), startHere);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Sound output = readSound(path("out.wav"));
    EXPECT_EQ(output.info.channels, 1);
    EXPECT_GT(parseSummary(run.out).reduction, 3.0);
}

TEST_F(HostTool, InfoListsFactoryClassesBusesAndParameters)
{
    const ToolRun run = runTool(host, {"info", bundle});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* expected : {"vendor \"BRIMaudio\"",
                                 "\"BRIMaudio OLVENTRA\"",
                                 "\"OLVENTRA Controller\"",
                                 "\"Fx|Dynamics\"",
                                 "\"Audio Module Class\"",
                                 "\"Component Controller Class\"",
                                 "version \"0.5.0\"",
                                 "sdk \"VST 3.8.0\"",
                                 "\"Main In\"",
                                 "\"External Key\"",
                                 "\"Main Out\"",
                                 "\"Threshold\"",
                                 "\"Ratio\"",
                                 "\"Knee\"",
                                 "\"Attack\"",
                                 "\"Release\"",
                                 "\"Mix\"",
                                 "\"Makeup\"",
                                 "\"Range\"",
                                 "\"Bypass\"",
                                 "\"Key Low Cut\"",
                                 "\"Style\"",
                                 "automatable, bypass",
                                 "237AF01CA7B284DD9EB24E7E08A92A5E"}) {
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected;
    }
    EXPECT_NE(run.out.find("7 \"Range\" units \"dB\", range 0 to 80, default 60 (normalized 0.75"), std::string::npos)
        << run.out;
}

TEST_F(HostTool, DemoWritesTwoSecondsOfStereo24BitAtTheRequestedRate)
{
    for (const int rate : {48000, 8000, 384000}) {
        SCOPED_TRACE(rate);
        const std::string out = path("demo.wav");
        const ToolRun run =
            rate == 48000 ? runTool(host, {"demo", out}) : runTool(host, {"demo", out, "--rate", std::to_string(rate)});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Sound demo = readSound(out);
        EXPECT_EQ(demo.info.format, wav24);
        EXPECT_EQ(demo.info.channels, 2);
        EXPECT_EQ(demo.info.samplerate, rate);
        EXPECT_EQ(demo.info.frames, 2 * rate);
        EXPECT_NEAR(20.0 * std::log10(peakOf(demo)), -1.0, 0.01) << "the hits peak at -1 dBFS";
    }
}

TEST_F(HostTool, StartHereSettingsReduceTheDemoSignalsPeak)
{
    ASSERT_EQ(runTool(host, {"demo", path("demo.wav")}).exitCode, 0);
    const ToolRun run = render(path("demo.wav"), path("out.wav"), startHere);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Summary summary = parseSummary(run.out);
    EXPECT_NEAR(summary.inputPeak, -1.0, 0.01);
    EXPECT_LT(summary.outputPeak, summary.inputPeak - 0.5);
    EXPECT_GT(summary.reduction, 1.0);
    EXPECT_LE(summary.reduction, 8.01);
}

TEST_F(HostTool, DemoRefusesBadArgumentsAndWritesNothing)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"demo", path("demo.wav"), "--rate", "7999"},
          std::vector<std::string>{"demo", path("demo.wav"), "--rate", "384001"},
          std::vector<std::string>{"demo", path("demo.wav"), "--rate"}, std::vector<std::string>{"demo"},
          std::vector<std::string>{"demo", path("missing/demo.wav")}}) {
        expectOneErrorLine(runTool(host, args));
        EXPECT_TRUE(entries().empty());
    }
}

TEST_F(HostTool, InfoRefusesWhatIsNoBundle)
{
    expectOneErrorLine(runTool(host, {"info", path("none.vst3")}));
    expectOneErrorLine(runTool(host, {"info"}));
    expectOneErrorLine(runTool(host, {"frobnicate"}));
}

} // namespace

namespace {

// ---- What the render says about its own result

std::string writeFloatTone(HostTool& t, const std::string& name, double amplitude, long frames = 48000)
{
    const std::string file = t.path(name);
    writeSound(file, wavFloat, 48000, 2, frames,
               [&](long f, int c) { return tone(f, 48000, c == 0 ? amplitude : -amplitude); });
    return file;
}

TEST_F(HostTool, ACutOffInputRendersWhatIsThereAndSaysHowMuch)
{
    const std::string whole = path("whole.wav");
    writeSound(whole, wav16, 48000, 2, 48000, [](long f, int) { return tone(f, 48000, 0.5); });
    // Keep the header, which still claims 48000 frames, and about half of the samples.
    const std::string cut = path("cut.wav");
    fs::copy_file(whole, cut);
    fs::resize_file(cut, fs::file_size(whole) / 2);

    const ToolRun run = render(cut, path("out.wav"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Sound output = readSound(path("out.wav"));
    const long frames = static_cast<long>(output.info.frames);
    EXPECT_GT(frames, 20000);
    EXPECT_LT(frames, 48000);
    EXPECT_NE(run.err.find("cut short"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("48000 frames"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("rendered those " + std::to_string(frames)), std::string::npos) << run.err;

    // A whole file says nothing of the kind.
    const ToolRun clean = render(whole, path("out.wav"));
    ASSERT_EQ(clean.exitCode, 0);
    EXPECT_EQ(clean.err, "");
}

TEST_F(HostTool, TheLastValueGivenForAParameterWins)
{
    const std::string in = standardInput();
    const ToolRun twice =
        render(in, path("twice.wav"), {"--set", "Threshold=-30", "--set", "Ratio=4", "--set", "Ratio=1"});
    ASSERT_EQ(twice.exitCode, 0) << twice.err;
    const ToolRun once = render(in, path("once.wav"), {"--set", "Threshold=-30", "--set", "Ratio=1"});
    ASSERT_EQ(once.exitCode, 0) << once.err;
    EXPECT_EQ(readSound(path("twice.wav")).integers, readSound(path("once.wav")).integers);
}

TEST_F(HostTool, AutomationRendersTheSameForEveryBlockSize)
{
    // First points well inside blocks of every size, a ramp across many blocks, and a switch.
    const std::string in = writeFloatTone(*this, "in.wav", 0.7);
    const std::string automation = writeText(*this, "auto.txt",
                                             "Threshold 10001 -30\n"
                                             "Threshold 30000 -12\n"
                                             "Ratio 7777 8\n"
                                             "Makeup 5003 4\n"
                                             "Makeup 40000 -2\n"
                                             "Style 20000 Level\n");
    std::vector<Sound> results;
    const std::vector<const char*> blocks{"512", "7", "64", "8192", "1"};
    for (const char* block : blocks) {
        const ToolRun run =
            render(in, path("out.wav"), concat(startHere, {"--automate", automation, "--block", block}));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        results.push_back(readSound(path("out.wav")));
    }
    for (std::size_t i = 1; i < results.size(); ++i) {
        ASSERT_EQ(results[i].values.size(), results[0].values.size());
        double largest = 0.0;
        for (std::size_t k = 0; k < results[0].values.size(); ++k)
            largest = std::max(largest, std::abs(results[i].values[k] - results[0].values[k]));
        EXPECT_LT(largest, 1e-6) << "block " << blocks[i] << " against 512";
    }
}

TEST_F(HostTool, AnAutomationFileMayStartWithAByteOrderMark)
{
    // Some editors start UTF-8 files with one; it belongs to no parameter's name.
    const std::string in = standardInput();
    const std::string marked = writeText(*this, "marked.txt", "\xEF\xBB\xBFThreshold 0 -30\nRatio 0 4\n");
    const std::string plain = writeText(*this, "plain.txt", "Threshold 0 -30\nRatio 0 4\n");
    const ToolRun withMark = render(in, path("a.wav"), {"--automate", marked});
    ASSERT_EQ(withMark.exitCode, 0) << withMark.err;
    ASSERT_EQ(render(in, path("b.wav"), {"--automate", plain}).exitCode, 0);
    EXPECT_EQ(readSound(path("a.wav")).integers, readSound(path("b.wav")).integers);
    EXPECT_GT(parseSummary(withMark.out).reduction, 1.0);
}

TEST_F(HostTool, ClippedIntegerOutputIsCountedAndFloatOutputIsNot)
{
    const std::string loud = path("loud.wav");
    writeSound(loud, wav24, 48000, 2, 4800, [](long f, int) { return tone(f, 48000, 0.9); });
    const ToolRun clipped = render(loud, path("out.wav"), {"--set", "Makeup=6"});
    ASSERT_EQ(clipped.exitCode, 0) << clipped.err;
    const std::regex count(R"(warning: ([0-9]+) samples of .* clipped.*float)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(clipped.err, match, count)) << clipped.err;
    const Sound output = readSound(path("out.wav"));
    const long atFullScale =
        std::count_if(output.values.begin(), output.values.end(), [](double v) { return std::abs(v) >= 1.0 - 1e-6; });
    EXPECT_EQ(std::stol(match[1]), atFullScale);

    const ToolRun floating =
        render(writeFloatTone(*this, "loud-float.wav", 0.9, 4800), path("out-float.wav"), {"--set", "Makeup=6"});
    ASSERT_EQ(floating.exitCode, 0) << floating.err;
    EXPECT_EQ(floating.err, "");
    EXPECT_GT(peakOf(readSound(path("out-float.wav"))), 1.5);
}

TEST_F(HostTool, GainReductionIsReportedBeforeMakeup)
{
    const std::string in = standardInput();
    const ToolRun plain = render(in, path("a.wav"), concat(startHere, {"--set", "Threshold=-30"}));
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    for (const char* makeup : {"Makeup=6", "Makeup=-6"}) {
        const ToolRun lifted =
            render(in, path("b.wav"), concat(startHere, {"--set", "Threshold=-30", "--set", makeup}));
        ASSERT_EQ(lifted.exitCode, 0) << lifted.err;
        EXPECT_GT(parseSummary(plain.out).reduction, 1.0);
        EXPECT_NEAR(parseSummary(lifted.out).reduction, parseSummary(plain.out).reduction, 0.02) << makeup;
    }
}

TEST_F(HostTool, ExternalKeyWithoutAKeyFileIsNotedOnce)
{
    const std::string in = standardInput();
    const ToolRun run =
        render(in, path("out.wav"), concat(startHere, {"--set", "Threshold=-40", "--set", "External Key=On"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string note = "note: External Key is on but no --key file was given";
    EXPECT_NE(run.out.find(note), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(note), run.out.rfind(note)) << "once";
    EXPECT_EQ(parseSummary(run.out).reduction, 0.0);

    const ToolRun off = render(in, path("out.wav"), concat(startHere, {"--set", "External Key=Off"}));
    EXPECT_EQ(off.out.find("note:"), std::string::npos) << off.out;
}

// Starts olventra-host with SIGHUP ignored or not, sends it a hang-up once the render has begun
// writing (its temporary file ".OUT.XXXXXX" exists in `folder`), and waits for it to end.
int renderThroughAHangUp(const std::vector<std::string>& args, bool ignoreHangUp, const fs::path& folder,
                         const std::string& outName)
{
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGHUP, ignoreHangUp ? SIG_IGN : SIG_DFL); // kept across exec, as nohup does
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(host.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(host.c_str(), argv.data());
        _exit(127);
    }
    const auto writing = [&] {
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind("." + outName + ".", 0) == 0)
                return true;
        return false;
    };
    for (int waited = 0; waited < 1000 && !writing(); ++waited) // at most 10 s
        usleep(10 * 1000);
    usleep(200 * 1000); // well inside the real-time render of two seconds
    kill(pid, SIGHUP);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(HostTool, AnIgnoredHangUpDoesNotEndTheRender)
{
    const std::string in = writeFloatTone(*this, "in.wav", 0.5, 96000);
    // --poll renders in real time, so the signal arrives mid-render.
    EXPECT_EQ(renderThroughAHangUp({"render", bundle, in, path("kept.wav"), "--poll"}, true, dir, "kept.wav"), 0);
    EXPECT_EQ(readSound(path("kept.wav")).info.frames, 96000);

    EXPECT_EQ(renderThroughAHangUp({"render", bundle, in, path("ended.wav"), "--poll"}, false, dir, "ended.wav"),
              128 + SIGHUP);
    EXPECT_FALSE(fs::exists(path("ended.wav")));
    EXPECT_EQ(entries(), (std::set<std::string>{"in.wav", "kept.wav"})) << "no temporary file is left";
}

} // namespace

// Bytes quoted from an automation file reach the terminal escaped: a file can hold anything.
TEST_F(HostTool, MessagesEscapeControlAndNonUtf8BytesTheyQuote)
{
    struct Case {
        const char* what;
        std::string line;
        std::string shown; // what the message must show instead
    };
    const Case cases[] = {
        {"escape sequence", "\x1b[2J\x1b[H 10 1\n", "\\x1b[2J\\x1b[H"},
        {"bell", "Thresh\x07old 10 1\n", "Thresh\\x07old"},
        {"byte that is no UTF-8", "Thr\xff\xfeshold 10 1\n", "Thr\\xff\\xfeshold"},
        {"C1 control in UTF-8",
         "\xc2\x9b"
         "2J 10 1\n",
         "\\xc2\\x9b2J"},
        {"cut-off UTF-8 sequence", "Loud\xe2\x82 10 1\n", "Loud\\xe2\\x82"},
        {"printable UTF-8 stays", "Schwell\xc3\xa9 10 1\n", "Schwell\xc3\xa9"},
    };
    const std::string in = standardInput();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = render(in, path("out.wav"), {"--automate", writeText(*this, "a.txt", c.line)});
        expectOneErrorLine(run);
        EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
        const std::string body = run.err.substr(0, run.err.size() - 1);
        EXPECT_TRUE(std::none_of(body.begin(), body.end(), [](char ch) {
            return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f;
        })) << run.err;
        EXPECT_EQ(body.find("\xff"), std::string::npos);
        EXPECT_EQ(body.find("\xc2\x9b"), std::string::npos);
    }
}

// Non-finite input passes through as non-finite output; the summary's peak cannot show it, so a
// warning counts it.
TEST_F(HostTool, NonFiniteOutputSamplesAreCounted)
{
    const std::string in = path("holes.wav");
    const long frames = 4800;
    writeSound(in, wavFloat, 48000, 2, frames, [](long f, int c) {
        if (f == 1000 && c == 0)
            return std::nan("");
        if (f == 2000)
            return c == 0 ? HUGE_VAL : -HUGE_VAL;
        return tone(f, 48000, 0.5);
    });
    const ToolRun run = render(in, path("out.wav"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Sound output = readSound(path("out.wav"));
    const long nonFinite =
        std::count_if(output.values.begin(), output.values.end(), [](double v) { return !std::isfinite(v); });
    ASSERT_GT(nonFinite, 0);
    const std::regex warning(R"(olventra-host: warning: ([0-9]+) samples of .*out\.wav are not finite)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(run.err, match, warning)) << run.err;
    EXPECT_EQ(std::stol(match[1]), nonFinite);

    const ToolRun clean = render(standardInput(), path("clean.wav"));
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    EXPECT_EQ(clean.err.find("not finite"), std::string::npos) << clean.err;
}
