#include "host/command.h"

#include <algorithm>
#include <cstring>

namespace olventra::host {

namespace {

std::vector<Command>& registry()
{
    static std::vector<Command> registered;
    return registered;
}

} // namespace

CommandRegistration::CommandRegistration(const Command& command)
{
    registry().push_back(command);
}

std::vector<Command> commands()
{
    std::vector<Command> sorted = registry();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
    return sorted;
}

} // namespace olventra::host
