#include "support/realtime_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

namespace olventra::test {
namespace {

// Keeps the optimiser from removing an allocation whose result is unused.
void* volatile sink = nullptr;

struct Violation {
    const char* name;
    std::function<void()> action;
    std::uint64_t RealtimeCounts::*counter;
};

const std::vector<Violation>& violations()
{
    static const std::vector<Violation> table{
        {"malloc and free",
         [] {
             void* p = std::malloc(64);
             sink = p;
             std::free(p);
         },
         &RealtimeCounts::allocations},
        {"calloc",
         [] {
             void* p = std::calloc(4, 16);
             sink = p;
             std::free(p);
         },
         &RealtimeCounts::allocations},
        {"realloc",
         [] {
             void* p = std::realloc(nullptr, 32);
             sink = p;
             std::free(p);
         },
         &RealtimeCounts::allocations},
        {"aligned_alloc",
         [] {
             void* p = std::aligned_alloc(64, 128);
             sink = p;
             std::free(p);
         },
         &RealtimeCounts::allocations},
        {"operator new",
         [] {
             auto* p = new int(3);
             sink = p;
             delete p;
         },
         &RealtimeCounts::allocations},
        {"operator delete",
         [] {
             auto* p = new int(3);
             sink = p;
             delete p;
         },
         &RealtimeCounts::deallocations},
        {"aligned new",
         [] {
             struct alignas(128) Wide {
                 char bytes[128];
             };
             auto* p = new Wide;
             sink = p;
             delete p;
         },
         &RealtimeCounts::allocations},
        {"growing a vector",
         [] {
             std::vector<int> v;
             v.push_back(1);
             sink = v.data();
         },
         &RealtimeCounts::allocations},
        {"a long string",
         [] {
             std::string s(100, 'x');
             sink = s.data();
         },
         &RealtimeCounts::allocations},
        {"std::mutex",
         [] {
             static std::mutex m;
             std::lock_guard lock(m);
         },
         &RealtimeCounts::locks},
        {"pthread_mutex_trylock",
         [] {
             static pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
             if (pthread_mutex_trylock(&m) == 0)
                 pthread_mutex_unlock(&m);
         },
         &RealtimeCounts::locks},
        {"shared lock",
         [] {
             static std::shared_mutex m;
             std::shared_lock lock(m);
         },
         &RealtimeCounts::locks},
        {"exclusive lock of a shared mutex",
         [] {
             static std::shared_mutex m;
             std::unique_lock lock(m);
         },
         &RealtimeCounts::locks},
        {"spin lock",
         [] {
             static pthread_spinlock_t s;
             static const int ready = pthread_spin_init(&s, PTHREAD_PROCESS_PRIVATE);
             (void)ready;
             pthread_spin_lock(&s);
             pthread_spin_unlock(&s);
         },
         &RealtimeCounts::locks},
    };
    return table;
}

TEST(RealtimeGuard, CountsEachKindOfViolation)
{
    for (const Violation& violation : violations()) {
        RealtimeGuard guard;
        violation.action();
        const RealtimeCounts counts = guard.stop();
        EXPECT_GE(counts.*violation.counter, 1u) << violation.name << ": " << counts;
    }
}

TEST(RealtimeGuard, PlainArithmeticIsClean)
{
    std::vector<double> data(1024, 0.5);
    RealtimeGuard guard;
    double sum = 0.0;
    for (double& value : data) {
        value *= 1.5;
        sum += value;
    }
    std::atomic<int> flag{0};
    flag.exchange(1);
    const RealtimeCounts counts = guard.stop();
    EXPECT_TRUE(counts.clean()) << counts;
    EXPECT_EQ(sum, 768.0);
}

TEST(RealtimeGuard, CountsNothingOnceStopped)
{
    RealtimeGuard guard;
    const RealtimeCounts before = guard.stop();
    auto* p = new int(1);
    sink = p;
    delete p;
    const RealtimeCounts after = guard.counts();
    EXPECT_EQ(after.allocations, before.allocations);
    EXPECT_EQ(after.deallocations, before.deallocations);
}

TEST(RealtimeGuard, CountsOnlyTheArmedThread)
{
    RealtimeGuard guard;
    std::thread other([] {
        for (int k = 0; k < 100; ++k) {
            auto* p = new int(k);
            sink = p;
            delete p;
        }
    });
    other.join();
    // Starting the thread allocates a little here; the other thread's hundred blocks must not count.
    const RealtimeCounts counts = guard.stop();
    EXPECT_LT(counts.allocations, 100u) << counts;
}

TEST(RealtimeGuard, NestedGuardsCountIndependently)
{
    RealtimeGuard outer;
    {
        RealtimeGuard inner;
        auto* p = new int(1);
        sink = p;
        delete p;
        EXPECT_EQ(inner.stop().allocations, 1u);
    }
    auto* q = new int(2);
    sink = q;
    delete q;
    EXPECT_EQ(outer.stop().allocations, 2u);
}

TEST(RealtimeGuard, CountsConditionAndFutexWaits)
{
    {
        std::mutex m;
        std::condition_variable cv;
        std::unique_lock lock(m);
        RealtimeGuard guard;
        cv.wait_for(lock, std::chrono::milliseconds(1));
        const RealtimeCounts counts = guard.stop();
        EXPECT_GE(counts.waits, 1u) << counts;
    }
    {
        std::atomic<int> value{0};
        std::thread waker([&value] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            value.store(1);
            value.notify_all();
        });
        RealtimeCounts counts;
        {
            RealtimeGuard guard;
            value.wait(0);
            counts = guard.stop();
        }
        waker.join();
        EXPECT_GE(counts.waits, 1u) << counts;
    }
}

} // namespace
} // namespace olventra::test
