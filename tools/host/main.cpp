// olventra-host: loads a VST 3 bundle as a host does and inspects or renders with it.
#include "host/command.h"
#include "host/text.h"
#include "host/tool_error.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace olventra::host;

void printUsage(std::ostream& out)
{
    out << "usage: olventra-host COMMAND ARGS...\n\ncommands:\n";
    for (const Command& command : commands())
        out << "  " << command.usage << "\n      " << command.summary << "\n";
    out << "\nolventra-host help COMMAND shows the details of one command.\n";
}

void printHelp(const Command& command, std::ostream& out)
{
    out << "usage: olventra-host " << command.usage << "\n\n" << command.summary << "\n";
    if (command.help != nullptr) {
        out << "\n";
        command.help(out);
    }
}

const Command* findCommand(const std::string& name)
{
    static const std::vector<Command> all = commands();
    for (const Command& command : all) {
        if (name == command.name)
            return &command;
    }
    return nullptr;
}

// Every failure is one line on stderr, with any bytes it quotes from files or arguments escaped.
void reportError(const std::string& message)
{
    std::string line = message;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::cerr << "olventra-host: error: " << printable(line) << std::endl;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    if (arguments.empty()) {
        printUsage(std::cerr);
        return 2;
    }
    const std::string& name = arguments.front();
    if (name == "help" || name == "--help" || name == "-h") {
        if (arguments.size() < 2) {
            printUsage(std::cout);
            return 0;
        }
        if (const Command* command = findCommand(arguments[1])) {
            printHelp(*command, std::cout);
            return 0;
        }
        reportError("unknown command \"" + arguments[1] + "\"; run olventra-host help");
        return 2;
    }
    const Command* command = findCommand(name);
    if (command == nullptr) {
        reportError("unknown command \"" + name + "\"; run olventra-host help");
        return 2;
    }
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (std::find_if(rest.begin(), rest.end(), [](const std::string& a) { return a == "--help" || a == "-h"; }) !=
        rest.end()) {
        printHelp(*command, std::cout);
        return 0;
    }
    try {
        return command->run(rest);
    } catch (const UsageError& error) {
        reportError(std::string(error.what()) + " (usage: olventra-host " + command->usage + ")");
        return 2;
    } catch (const std::exception& error) {
        reportError(error.what());
        return 1;
    } catch (...) {
        reportError("unexpected failure");
        return 1;
    }
}
