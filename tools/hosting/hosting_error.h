#pragma once

#include <stdexcept>
#include <string>

namespace olventra::hosting {

// Every failure of the hosting library: one sentence that says what went wrong and with what.
class HostingError : public std::runtime_error
{
public:
    explicit HostingError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace olventra::hosting
