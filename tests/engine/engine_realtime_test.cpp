// The engine runs on the audio thread: neither configure nor step may allocate.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "engine/clean_reference.h"
#include "engine/engine_test_support.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace olventra {
namespace {

using namespace testing_support;

TEST(EngineRealtime, ConfigureAndStepNeverAllocate)
{
    CleanReference engine;
    Controls c = activeControls();
    c.attack = 3.0;
    c.release = 300.0;
    c.knee = 9.0f;
    c.mix = 0.7;
    c.makeup = 4.0;

    const long before = allocations.load();
    ASSERT_TRUE(engine.configure(48000.0, c, true));
    for (int n = 0; n < 48000; ++n) {
        // Automation-style reconfiguration every frame, through every mode of the engine.
        c.threshold = static_cast<float>(-40.0 + 30.0 * std::sin(n * 1e-3));
        c.keyLowCut = (n / 4000) % 2 ? 120.0 : 0.0;
        c.levelStyle = (n / 7000) % 2 == 1;
        c.externalKey = (n / 11000) % 2 == 1;
        c.bypass = (n / 17000) % 3 == 2;
        engine.configure(48000.0, c, false);
        const double x = 0.8 * std::sin(n * 0.05);
        const Key key{x, -x, (n / 3000) % 2 == 0};
        engine.step({x, x * 0.5}, key, n % 2 == 0);
    }
    engine.clearDetector();
    EXPECT_EQ(allocations.load() - before, 0);
}

} // namespace
} // namespace olventra
