#pragma once

#include <string>
#include <vector>

// Runs a program with arguments and collects what it printed.
struct ToolRun {
    int exitCode = -1; // -1 when it did not exit normally (a crash)
    std::string out;
    std::string err;
};

ToolRun runTool(const std::string& program, const std::vector<std::string>& args);
