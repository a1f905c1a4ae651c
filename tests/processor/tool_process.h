#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace olventra::test {

// What a program run to its end printed (standard output and error together) and how it ended.
struct ToolOutcome {
    int exitCode = -1; // -1: it did not exit by itself
    std::string printed;
};

#ifdef _WIN32

// One argument as the C runtime splits a Windows command line back into arguments.
inline std::wstring quotedArgument(const std::wstring& argument)
{
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

inline ToolOutcome runToProcessEnd(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   const std::filesystem::path& log)
{
    std::wstring commandLine = quotedArgument(program.wstring());
    for (const std::string& arg : args)
        commandLine += L" " + quotedArgument(std::filesystem::path(arg).wstring());
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE output = ::CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    ToolOutcome outcome;
    if (output == INVALID_HANDLE_VALUE)
        return outcome;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    const bool started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          nullptr, &startup, &process);
    ::CloseHandle(output);
    if (started) {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (::GetExitCodeProcess(process.hProcess, &code))
            outcome.exitCode = static_cast<int>(code);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    std::ifstream printed(log, std::ios::binary);
    outcome.printed.assign(std::istreambuf_iterator<char>(printed), {});
    return outcome;
}

#else

inline ToolOutcome runToProcessEnd(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   const std::filesystem::path& log)
{
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = -1;
    ToolOutcome outcome;
    const int started = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started == 0) {
        int status = 0;
        if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
            outcome.exitCode = WEXITSTATUS(status);
    }
    std::ifstream printed(log, std::ios::binary);
    outcome.printed.assign(std::istreambuf_iterator<char>(printed), {});
    return outcome;
}

#endif

} // namespace olventra::test
