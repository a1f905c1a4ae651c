// The editor cost benchmark's reading of /proc: schedstat lines, per-thread CPU between two
// samples, and medians.
#include "editor/thread_cpu.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <limits>
#include <thread>

namespace {

using namespace olventra::bench;

TEST(ThreadCpu, ReadsTheCpuTimeOfASchedstatLine)
{
    const struct {
        const char* line;
        std::optional<std::uint64_t> expected;
    } cases[] = {
        {"123456789 4321 17", 123456789},
        {"123456789 4321 17\n", 123456789},
        {"  42 0 0", 42},
        {"0 0 0", 0},
        {"18446744073709551615 0 0", std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551616 0 0", std::nullopt}, // too large
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc 1 2", std::nullopt},
        {"12a 1 2", std::nullopt},
        {"-5 1 2", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cpuNanoseconds(c.line), c.expected) << '"' << c.line << '"';
}

TEST(ThreadCpu, CountsEachThreadFromItsFirstSample)
{
    const std::vector<ThreadSample> before{{10, "main", 1'000'000'000}, {11, "gone", 5'000'000}, {12, "reused", 900}};
    const std::vector<ThreadSample> after{
        {10, "main", 1'050'000'000}, // 50 ms more
        {12, "reused", 300},         // a new thread under an old id: its count started again
        {13, "new", 20'000'000},     // started in between
    };
    const auto cpu = cpuBetween(before, after, 2.0);
    ASSERT_EQ(cpu.size(), 3u);
    EXPECT_EQ(cpu[0].tid, 10);
    EXPECT_EQ(cpu[0].name, "main");
    EXPECT_DOUBLE_EQ(cpu[0].msPerSecond, 25.0);
    EXPECT_DOUBLE_EQ(cpu[1].msPerSecond, 300.0 / 1e6 / 2.0);
    EXPECT_DOUBLE_EQ(cpu[2].msPerSecond, 10.0);
}

TEST(ThreadCpu, MedianOfOddEvenAndNoFigures)
{
    EXPECT_DOUBLE_EQ(median({5.0, 1.0, 3.0}), 3.0);
    EXPECT_DOUBLE_EQ(median({4.0, 1.0, 3.0, 2.0}), 2.5);
    EXPECT_DOUBLE_EQ(median({7.0}), 7.0);
    EXPECT_DOUBLE_EQ(median({}), 0.0);
}

// The real /proc of this process: its main thread and a named, busy second thread.
TEST(ThreadCpu, SamplesEveryThreadOfARunningProcessByName)
{
    std::atomic<bool> named{false};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        ::prctl(PR_SET_NAME, "cpu-test-spin");
        named = true;
        while (!stop.load())
            ;
    });
    while (!named.load())
        std::this_thread::yield();
    const auto before = sampleThreads(::getpid());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto after = sampleThreads(::getpid());
    stop = true;
    worker.join();

    bool sawMain = false;
    bool sawWorker = false;
    for (const auto& t : cpuBetween(before, after, 0.1)) {
        sawMain = sawMain || t.tid == ::getpid();
        if (t.name == "cpu-test-spin") {
            sawWorker = true;
            EXPECT_GT(t.msPerSecond, 0.0);
        }
    }
    EXPECT_TRUE(sawMain);
    EXPECT_TRUE(sawWorker);
}

} // namespace
