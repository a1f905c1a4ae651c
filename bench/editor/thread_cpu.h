#pragma once

// CPU time of another process's threads, read from /proc: each thread's schedstat (nanoseconds on
// a CPU, then wait time, then time slices) and its comm name. Two samples give each thread's CPU
// per second of wall time between them.

#include <sys/types.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace olventra::bench {

// The first field of a schedstat line: nanoseconds spent on a CPU. Nothing for a malformed line.
inline std::optional<std::uint64_t> cpuNanoseconds(std::string_view schedstat)
{
    const auto start = schedstat.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return std::nullopt;
    schedstat.remove_prefix(start);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(schedstat.data(), schedstat.data() + schedstat.size(), value);
    if (error != std::errc{})
        return std::nullopt;
    if (end != schedstat.data() + schedstat.size() && *end != ' ' && *end != '\n' && *end != '\t')
        return std::nullopt;
    return value;
}

struct ThreadSample {
    pid_t tid = 0;
    std::string name;
    std::uint64_t cpuNs = 0;
};

inline std::string readFirstLine(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Every thread of `pid` now; threads that end while they are read are left out.
inline std::vector<ThreadSample> sampleThreads(pid_t pid)
{
    std::vector<ThreadSample> threads;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
        ThreadSample sample;
        const std::string tid = entry.path().filename().string();
        if (std::from_chars(tid.data(), tid.data() + tid.size(), sample.tid).ec != std::errc{})
            continue;
        const auto ns = cpuNanoseconds(readFirstLine(entry.path() / "schedstat"));
        if (!ns)
            continue;
        sample.cpuNs = *ns;
        sample.name = readFirstLine(entry.path() / "comm");
        threads.push_back(sample);
    }
    return threads;
}

struct ThreadCpu {
    pid_t tid = 0;
    std::string name;
    double msPerSecond = 0.0;
};

// Each thread's CPU between two samples, in ms per second of `seconds`. A thread that started in
// between counts from zero; one that ended in between is lost with its time.
inline std::vector<ThreadCpu> cpuBetween(const std::vector<ThreadSample>& before,
                                         const std::vector<ThreadSample>& after, double seconds)
{
    std::map<pid_t, std::uint64_t> start;
    for (const auto& t : before)
        start[t.tid] = t.cpuNs;
    std::vector<ThreadCpu> result;
    for (const auto& t : after) {
        const auto found = start.find(t.tid);
        const std::uint64_t from = found != start.end() && found->second <= t.cpuNs ? found->second : 0;
        result.push_back({t.tid, t.name, static_cast<double>(t.cpuNs - from) / 1e6 / seconds});
    }
    return result;
}

// The median of a set of figures (the mean of the middle two for an even count); 0 for none.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

} // namespace olventra::bench
