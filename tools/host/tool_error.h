#pragma once

#include <stdexcept>
#include <string>

namespace olventra::host {

// A failure to report as the tool's one error line (exit status 1).
class ToolError : public std::runtime_error
{
public:
    explicit ToolError(const std::string& message) : std::runtime_error(message) {}
};

// A command line the tool cannot run (exit status 2).
class UsageError : public std::runtime_error
{
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace olventra::host
