// olventra-host demo: writes a test signal (drum hits over a steady tone, or a tone program) as a WAV file.
#include "host/audio_file.h"
#include "host/command.h"
#include "host/text.h"
#include "host/tool_error.h"

#include "demo/demo_signal.h"
#include "params/sample_rate_limits.h"

#include <iostream>

namespace olventra::host {

namespace {

int run(const std::vector<std::string>& args)
{
    std::vector<std::string> positional;
    int rate = 48000;
    bool tone = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--signal") {
            if (i + 1 >= args.size())
                throw UsageError("option --signal needs a value");
            const std::string& kind = args[++i];
            if (kind != "drums" && kind != "tone")
                throw UsageError("signal \"" + kind + "\" must be drums or tone");
            tone = kind == "tone";
        } else if (args[i] == "--rate") {
            if (i + 1 >= args.size())
                throw UsageError("option --rate needs a value");
            const auto parsed = parseInteger(args[++i], static_cast<std::int64_t>(lowestSampleRate),
                                             static_cast<std::int64_t>(highestSampleRate));
            if (!parsed)
                throw UsageError("sample rate \"" + args[i] + "\" must be a whole number from " +
                                 formatNumber(lowestSampleRate) + " to " + formatNumber(highestSampleRate));
            rate = static_cast<int>(*parsed);
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            throw UsageError("unknown option " + args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 1)
        throw UsageError(positional.empty() ? "missing output file" : "too many arguments");

    const demo::StereoSignal signal = tone ? demo::makeToneProgram(rate) : demo::makeDemoSignal(rate);
    if (signal.left.empty() || signal.left.size() != signal.right.size())
        throw ToolError("the demo signal could not be made at " + std::to_string(rate) + " Hz");

    SF_INFO format{};
    format.samplerate = rate;
    format.channels = 2;
    format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    AudioFileWriter output(positional[0], format);
    output.write({signal.left, signal.right}, static_cast<std::int64_t>(signal.left.size()));
    output.commit();
    std::cout << (tone ? "tone program: " : "demo signal: ") << positional[0] << " ("
              << formatNumber(signal.left.size() / double(rate), 2) << " s, " << rate << " Hz, 24-bit stereo)"
              << std::endl;
    return 0;
}

const CommandRegistration registration{
    {"demo", "demo OUT [--signal drums|tone] [--rate R]",
     "write a test signal as a 24-bit stereo WAV file, 48000 Hz unless --rate gives 8000 to 384000: "
     "drums (default) is two seconds of drum hits peaking at -1 dBFS over a -24 dBFS tone; tone is a "
     "1 kHz tone, 0.5 s at -30 dBFS, 1 s at -6 dBFS and 1.5 s at -30 dBFS",
     &run, nullptr}};

} // namespace

} // namespace olventra::host
