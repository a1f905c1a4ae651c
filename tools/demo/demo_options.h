#pragma once

#include <optional>
#include <string>
#include <vector>

#include "params/controls.h"

namespace olventra::demo {

enum class DemoSignalKind { drums, tone };

struct DemoOptions {
    Controls controls;
    double sampleRate = 48000.0;
    DemoSignalKind signal = DemoSignalKind::drums;
    std::string wavPath; // empty: no file
    bool table = false;  // also print the levels every 50 ms
    bool help = false;
};

// The demo's defaults: gentle 2:1 bus compression of the drum signal, reduction capped at 8 dB.
DemoOptions defaultDemoOptions();

// Reads "--name value" pairs in plain units. Returns nothing and sets error for an unknown
// option, a missing value or a value that is not a finite number; ranges are left to the engine.
std::optional<DemoOptions> parseDemoOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const demoUsage;

} // namespace olventra::demo
