#pragma once

#include <optional>
#include <string>
#include <vector>

#include "params/controls.h"

namespace olventra::demo {

struct DemoOptions {
    Controls controls;
    double sampleRate = 48000.0;
    std::string wavPath; // empty: no file
    bool help = false;
};

// The demo's defaults: a clearly audible 4:1 compression of the test tone.
DemoOptions defaultDemoOptions();

// Reads "--name value" pairs in plain units. Returns nothing and sets error for an unknown
// option, a missing value or a value that is not a finite number; ranges are left to the engine.
std::optional<DemoOptions> parseDemoOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const demoUsage;

} // namespace olventra::demo
