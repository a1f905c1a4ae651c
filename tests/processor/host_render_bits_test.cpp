// The same bits from the built bundle on every platform: olventra-host renders the golden program
// (plain arithmetic, so the same input everywhere, with silence, subnormal, huge and non-finite
// samples and a key that comes and goes) through the bundle's module, loaded as a host loads it,
// for every golden settings case (their changes as automation) and every factory preset, in 32-
// and 64-bit processing. The output samples hash to values recorded on Linux; the Windows build
// runs the same cases under Wine and must match them.
#include "tool_process.h"

#include "engine/golden_program.h"
#include "presets/factory_presets.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace olventra::test {
namespace {

namespace fs = std::filesystem;

const fs::path hostProgram = OLVENTRA_HOST_PATH;

void putLittle(std::string& bytes, std::uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A stereo WAV file of IEEE float samples (32 or 64 bits), written here rather than by the code
// under test.
void writeFloatWav(const fs::path& path, double rate, int bits, const std::vector<std::array<double, 2>>& frames)
{
    const auto frameBytes = static_cast<std::uint64_t>(bits / 4);
    const std::uint64_t dataBytes = frames.size() * frameBytes;
    std::string bytes = "RIFF";
    putLittle(bytes, 36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    putLittle(bytes, 16, 4);
    putLittle(bytes, 3, 2); // IEEE float
    putLittle(bytes, 2, 2);
    putLittle(bytes, static_cast<std::uint64_t>(rate), 4);
    putLittle(bytes, static_cast<std::uint64_t>(rate) * frameBytes, 4);
    putLittle(bytes, frameBytes, 2);
    putLittle(bytes, static_cast<std::uint64_t>(bits), 2);
    bytes += "data";
    putLittle(bytes, dataBytes, 4);
    for (const auto& frame : frames) {
        for (double sample : frame) {
            if (bits == 64)
                putLittle(bytes, std::bit_cast<std::uint64_t>(sample), 8);
            else
                putLittle(bytes, std::bit_cast<std::uint32_t>(static_cast<float>(sample)), 4);
        }
    }
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The bytes of a WAV file's data chunk, whoever wrote the rest of the file; nullopt if there is none.
std::optional<std::string> dataChunk(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 4 + i])) << (8 * i);
        if (bytes.compare(at, 4, "data") == 0)
            return at + 8 + length <= bytes.size() ? std::optional(bytes.substr(at + 8, length)) : std::nullopt;
        at += 8 + length + (length & 1u);
    }
    return std::nullopt;
}

// FNV-1a over every byte of the output samples.
std::uint64_t hashOf(const std::string& bytes)
{
    std::uint64_t value = 0xcbf29ce484222325ull;
    for (char byte : bytes) {
        value ^= static_cast<unsigned char>(byte);
        value *= 0x100000001b3ull;
    }
    return value;
}

// Plain values as the command line takes them, exactly (17 significant digits).
std::string plain(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

struct RenderCase {
    std::string name;
    double rate;
    std::vector<std::string> settings;   // NAME=VALUE, over "Start Here"
    std::vector<std::string> automation; // lines NAME FRACTION VALUE, FRACTION of the program's frames
    int fileBits = 64;                   // of the input's and so the output's float samples
};

// The golden settings cases of the engine's own test, as a host sets them: start values from
// "Start Here" and the case's setup, the case's changes as automation points.
std::vector<RenderCase> goldenCases()
{
    return {
        {"start_here", 48000, {}, {}},
        {"hard_knee_fast", 48000, {"Knee=0", "Ratio=4", "Range=60", "Attack=0", "Release=50"}, {}},
        {"wide_knee_mix_makeup", 48000, {"Knee=24", "Ratio=8", "Threshold=-30", "Mix=60", "Makeup=6", "Range=40"}, {}},
        {"instant_detector", 48000, {"Attack=0", "Release=0", "Range=80"}, {}},
        {"level_style", 48000, {"Style=Level", "Range=30"}, {}},
        {"style_switches", 48000, {}, {"Style 0.2 1", "Style 0.45 0", "Style 0.4502 1", "Style 0.8 0"}},
        {"key_low_cut", 48000, {"Key Low Cut=100"}, {}},
        {"key_low_cut_off_and_on",
         48000,
         {"Key Low Cut=400"},
         {"Key Low Cut 0.3 0", "Key Low Cut 0.55 20", "Key Low Cut 0.7 250"}},
        {"external_key", 48000, {"External Key=On"}, {}},
        {"everything",
         48000,
         {"External Key=On", "Key Low Cut=150", "Style=Level", "Mix=80", "Makeup=3", "Range=40"},
         {}},
        {"key_low_cut_level", 48000, {"Key Low Cut=80", "Style=Level"}, {}},
        {"ratio_one_makeup", 48000, {"Ratio=1", "Makeup=4.5", "Mix=50"}, {}},
        {"mix_zero_and_back", 48000, {"Mix=0"}, {"Mix 0.5 25"}},
        {"range_zero", 48000, {"Range=0", "Makeup=-3"}, {}},
        {"curve_makeup_mix_changes",
         48000,
         {"Makeup=2"},
         {"Makeup 0.3 6", "Mix 0.5 50", "Makeup 0.5 -4", "Ratio 0.6 1", "Ratio 0.7 3", "Knee 0.7 0",
          "Threshold 0.7 -30", "Knee 0.8 18", "Range 0.8 2.5", "Makeup 0.8 0"}},
        {"bypass_toggles", 48000, {}, {"Bypass 0.25 1", "Bypass 0.3 0"}},
        {"automation_ramps",
         48000,
         {"Style=Level", "Key Low Cut=60"},
         {"Threshold 0.375 -18", "Threshold 0.625 -38", "Attack 0.375 15", "Attack 0.625 45", "Release 0.375 110",
          "Release 0.625 310"}},
        {"rate_8k_low_cut_400", 8000, {"Key Low Cut=400", "Style=Level"}, {}},
        {"rate_384k_low_cut_10", 384000, {"Key Low Cut=10", "Release=10000"}, {}},
        {"start_here_float_file", 48000, {}, {}, 32},
        {"everything_float_file",
         48000,
         {"External Key=On", "Key Low Cut=150", "Style=Level", "Mix=80", "Makeup=3", "Range=40"},
         {},
         32},
    };
}

// Every factory preset, all twelve values given.
std::vector<RenderCase> presetCases()
{
    std::vector<RenderCase> cases;
    for (const auto& preset : presets::detail::plainFactoryPresets) {
        RenderCase c{"preset_" + std::to_string(cases.size()), 48000, {}, {}};
        for (std::size_t p = 0; p < preset.plain.size(); ++p) {
            const std::u16string title = vst3::params[p].title;
            c.settings.push_back(std::string(title.begin(), title.end()) + "=" + plain(preset.plain[p]));
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

// Recorded from the Linux build: case name, then 32-bit and 64-bit processing.
const std::map<std::string, std::array<std::uint64_t, 2>> recorded = {
#include "host_render_bits_recorded.inc"
};

class HostRenderBits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device random;
        for (int attempt = 0; folder.empty() && attempt < 100; ++attempt) {
            const fs::path candidate = fs::temp_directory_path() / ("olventra-render-" + std::to_string(random()));
            if (fs::create_directory(candidate))
                folder = candidate;
        }
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!folder.empty())
            fs::remove_all(folder, ignored);
    }

    // The program and its key at `rate` in `bits`, written once each.
    std::pair<fs::path, fs::path> programFiles(double rate, int bits)
    {
        const std::string suffix = plain(rate) + "-" + std::to_string(bits) + ".wav";
        const fs::path input = folder / ("in-" + suffix);
        const fs::path key = folder / ("key-" + suffix);
        if (!fs::exists(input)) {
            const golden::Program program = golden::makeProgram(rate, static_cast<std::size_t>(rate * 0.6));
            std::vector<std::array<double, 2>> in;
            std::vector<std::array<double, 2>> side;
            for (std::size_t n = 0; n < program.input.size(); ++n) {
                in.push_back({program.input[n].left, program.input[n].right});
                side.push_back(program.key[n].present ? std::array{program.key[n].left, program.key[n].right}
                                                      : std::array{0.0, 0.0});
            }
            writeFloatWav(input, rate, bits, in);
            writeFloatWav(key, rate, bits, side);
        }
        return {input, key};
    }

    // The output's hash, or nullopt after reporting why there is none.
    std::optional<std::uint64_t> render(const RenderCase& c, bool wide)
    {
        const auto [input, key] = programFiles(c.rate, c.fileBits);
        const fs::path output = folder / (c.name + (wide ? "-64" : "-32") + ".wav");
        std::vector<std::string> args{"render", OLVENTRA_BUNDLE_PATH, input.string(), output.string(),
                                      "--key",  key.string()};
        const RenderCase startHere = presetCases()[presets::startHerePresetId];
        for (const std::string& setting : startHere.settings)
            args.insert(args.end(), {"--set", setting});
        for (const std::string& setting : c.settings)
            args.insert(args.end(), {"--set", setting});
        if (!c.automation.empty()) {
            const fs::path moves = folder / (c.name + ".txt");
            const auto frames = static_cast<long long>(c.rate * 0.6);
            std::ofstream lines(moves);
            for (const std::string& line : c.automation) {
                // NAME FRACTION VALUE, where NAME may hold spaces.
                const std::size_t valueAt = line.rfind(' ');
                const std::size_t fractionAt = line.rfind(' ', valueAt - 1);
                const double fraction = std::stod(line.substr(fractionAt + 1, valueAt - fractionAt - 1));
                lines << line.substr(0, fractionAt) << ' '
                      << static_cast<long long>(std::ceil(fraction * static_cast<double>(frames))) << ' '
                      << line.substr(valueAt + 1) << '\n';
            }
            args.insert(args.end(), {"--automate", moves.string()});
        }
        if (wide)
            args.push_back("--double");
        const ToolOutcome outcome = runToProcessEnd(hostProgram, args, folder / "log.txt");
        EXPECT_EQ(outcome.exitCode, 0) << c.name << ": " << outcome.printed;
        const std::optional<std::string> samples = dataChunk(output);
        EXPECT_TRUE(samples) << c.name << ": no output";
        if (outcome.exitCode != 0 || !samples)
            return std::nullopt;
        EXPECT_EQ(samples->size(), static_cast<std::size_t>(c.rate * 0.6) * static_cast<std::size_t>(c.fileBits / 4))
            << c.name;
        return hashOf(*samples);
    }

    void expectRecordedBits(const std::vector<RenderCase>& cases)
    {
        for (const RenderCase& c : cases) {
            std::array<std::uint64_t, 2> hashes{};
            for (int wide = 0; wide < 2; ++wide) {
                const std::optional<std::uint64_t> hash = render(c, wide == 1);
                if (hash)
                    hashes[static_cast<std::size_t>(wide)] = *hash;
            }
            char text[64];
            std::snprintf(text, sizeof text, "{0x%016llx, 0x%016llx}", static_cast<unsigned long long>(hashes[0]),
                          static_cast<unsigned long long>(hashes[1]));
            const auto expected = recorded.find(c.name);
            EXPECT_TRUE(expected != recorded.end() && expected->second == hashes)
                << "{\"" << c.name << "\", " << text << "},";
        }
    }

    fs::path folder;
};

TEST_F(HostRenderBits, GoldenSettingsCasesRenderTheRecordedBits)
{
    expectRecordedBits(goldenCases());
}

TEST_F(HostRenderBits, FactoryPresetsRenderTheRecordedBits)
{
    expectRecordedBits(presetCases());
}

#ifdef _WIN32
// Without libsndfile the Windows host reads float WAV files alone: anything else is refused by
// name, nothing is written, and its help offers only what it has.
TEST_F(HostRenderBits, WindowsRefusesWhatItCannotReadAndOffersNoPolling)
{
    std::string pcm = "RIFF";
    putLittle(pcm, 36 + 8, 4);
    pcm += "WAVEfmt ";
    for (const auto& [value, bytes] : {std::pair{16, 4}, {1, 2}, {2, 2}, {48000, 4}, {192000, 4}, {4, 2}, {16, 2}})
        putLittle(pcm, static_cast<std::uint64_t>(value), bytes);
    pcm += "data";
    putLittle(pcm, 8, 4);
    pcm.append(8, '\0');
    struct Refused {
        const char* file;
        std::string bytes;
        const char* says;
    };
    const Refused cases[] = {
        {"pcm.wav", pcm, "is not a floating-point WAV file"},
        {"text.wav", "not audio at all", "not a WAV file"},
    };
    for (const Refused& c : cases) {
        std::ofstream(folder / c.file, std::ios::binary) << c.bytes;
        const ToolOutcome outcome = runToProcessEnd(
            hostProgram, {"render", OLVENTRA_BUNDLE_PATH, (folder / c.file).string(), (folder / "out.wav").string()},
            folder / "log.txt");
        EXPECT_EQ(outcome.exitCode, 1) << c.file;
        EXPECT_NE(outcome.printed.find(c.says), std::string::npos) << outcome.printed;
        EXPECT_NE(outcome.printed.find(c.file), std::string::npos) << outcome.printed;
        EXPECT_FALSE(fs::exists(folder / "out.wav")) << c.file;
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, 3u) << "the two inputs and the log: no output, no temporary file";

    const ToolOutcome help = runToProcessEnd(hostProgram, {"help", "render"}, folder / "log.txt");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.printed.find("--double"), std::string::npos) << help.printed;
    EXPECT_EQ(help.printed.find("--poll"), std::string::npos) << help.printed;
}
#endif

} // namespace
} // namespace olventra::test
