#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace olventra::host {

// One subcommand of olventra-host. Each lives in its own file and registers itself:
//   const CommandRegistration registration{{"name", "name ARGS...", "what it does", &run, &help}};
// `run` gets the arguments after the command name and returns the exit status; it reports bad
// input by throwing UsageError or ToolError (main prints the one error line). `help` (may be
// null) prints the details shown by "olventra-host help NAME".
struct Command {
    const char* name;
    const char* usage;
    const char* summary;
    int (*run)(const std::vector<std::string>& args);
    void (*help)(std::ostream& out);
};

struct CommandRegistration {
    explicit CommandRegistration(const Command& command);
};

// Registered commands, sorted by name.
std::vector<Command> commands();

} // namespace olventra::host
