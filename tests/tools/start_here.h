#pragma once

#include "params/parameter_table.h"
#include "presets/factory_presets.h"

#include <cstdio>
#include <string>
#include <vector>

// "--set NAME=VALUE" arguments for the continuous parameters of the "Start Here" preset, from the
// one table of factory presets (its switches are all off, as they are by default).
inline std::vector<std::string> startHereArguments()
{
    std::vector<std::string> args;
    for (int id = 0; id < olventra::kExternalKey; ++id) {
        const auto& row = olventra::vst3::params[static_cast<std::size_t>(id)];
        if (id == olventra::kMix)
            continue; // 100 %, the default
        const double normalized = olventra::presets::startHereSettings[static_cast<std::size_t>(id)];
        const double plain = row.minimum + (row.maximum - row.minimum) * normalized;
        char value[64];
        std::snprintf(value, sizeof value, "%.12g", plain);
        std::string name;
        for (const char16_t* c = row.title; *c != 0; ++c)
            name += static_cast<char>(*c);
        args.push_back("--set");
        args.push_back(name + "=" + value);
    }
    return args;
}
