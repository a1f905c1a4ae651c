#include "demo/demo_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace olventra::demo {

const char* const demoUsage =
    "usage: olventra-demo [options]\n"
    "Runs a test signal through the compressor and prints the input peak, the output peak and the\n"
    "largest gain reduction. The drum signal (default) is 2 s of hits peaking at -1 dBFS over a\n"
    "-24 dBFS tone; the tone signal is a 1 kHz tone, 0.5 s at -30 dBFS, 1 s at -6 dBFS, 1.5 s at -30 dBFS.\n"
    "  --signal NAME    drums or tone   (default drums)\n"
    "  --threshold DB   -80 .. 0        (default -18)\n"
    "  --ratio N        1 .. 40         (default 2)\n"
    "  --knee DB        0 .. 36         (default 6)\n"
    "  --attack MS      0 .. 1000       (default 15)\n"
    "  --release MS     0 .. 10000      (default 110)\n"
    "  --mix PERCENT    0 .. 100        (default 100)\n"
    "  --makeup DB      -36 .. 36       (default 0)\n"
    "  --range DB       0 .. 80         (default 8)\n"
    "  --low-cut HZ     0 (off) or 10 .. 400 (default 0)\n"
    "  --style NAME     clean or level  (default clean)\n"
    "  --rate HZ        8000 .. 384000  (default 48000)\n"
    "  --table          also print the levels every 50 ms\n"
    "  --wav FILE       also write the processed signal as a 32-bit float stereo WAV file\n"
    "  --help           show this text\n";

DemoOptions defaultDemoOptions() {
    DemoOptions options;
    Controls& c = options.controls;
    c.threshold = -18.0f;
    c.ratio = 2.0f;
    c.knee = 6.0f;
    c.attack = 15.0;
    c.release = 110.0;
    c.mix = 1.0;
    c.makeup = 0.0;
    c.range = 8.0;
    c.externalKey = false;
    c.bypass = false;
    c.keyLowCut = 0.0;
    c.levelStyle = false;
    return options;
}

namespace {

bool parseNumber(const std::string& text, double& value) {
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

} // namespace

std::optional<DemoOptions> parseDemoOptions(const std::vector<std::string>& args, std::string& error) {
    DemoOptions options = defaultDemoOptions();
    Controls& c = options.controls;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (name == "--table") {
            options.table = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            error = name.rfind("--", 0) == 0 ? "missing value for " + name : "unknown option " + name;
            return std::nullopt;
        }
        const std::string& text = args[++i];
        if (name == "--wav") {
            options.wavPath = text;
            continue;
        }
        if (name == "--signal") {
            if (text == "drums" || text == "tone") {
                options.signal = text == "tone" ? DemoSignalKind::tone : DemoSignalKind::drums;
                continue;
            }
            error = "signal must be drums or tone";
            return std::nullopt;
        }
        if (name == "--style") {
            if (text == "clean" || text == "level") {
                c.levelStyle = text == "level";
                continue;
            }
            error = "style must be clean or level";
            return std::nullopt;
        }
        double value = 0.0;
        const bool known = name == "--threshold" || name == "--ratio" || name == "--knee" || name == "--attack" ||
                           name == "--release" || name == "--mix" || name == "--makeup" || name == "--range" ||
                           name == "--low-cut" || name == "--rate";
        if (!known) {
            error = "unknown option " + name;
            return std::nullopt;
        }
        if (!parseNumber(text, value)) {
            error = "not a number for " + name + ": " + text;
            return std::nullopt;
        }
        if (name == "--threshold")
            c.threshold = static_cast<float>(value);
        else if (name == "--ratio")
            c.ratio = static_cast<float>(value);
        else if (name == "--knee")
            c.knee = static_cast<float>(value);
        else if (name == "--attack")
            c.attack = value;
        else if (name == "--release")
            c.release = value;
        else if (name == "--mix")
            c.mix = value / 100.0;
        else if (name == "--makeup")
            c.makeup = value;
        else if (name == "--range")
            c.range = value;
        else if (name == "--low-cut")
            c.keyLowCut = value;
        else
            options.sampleRate = value;
    }
    return options;
}

} // namespace olventra::demo
