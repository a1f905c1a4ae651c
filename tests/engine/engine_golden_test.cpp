// Locks the engine's output bits: a varied program (bursts, quiet passages, exact silence, tiny and
// non-finite samples, a side chain that comes and goes) rendered through a table of settings with
// mid-run changes. Any change to a rounding, an operation order or a transcendental call shows up
// as a different hash. The engine's transcendental functions are its own (engine/portable_math.h)
// and the program is plain arithmetic, so the hashes hold on every machine and math library. The
// engine_oracle test checks what these hashes pin against the plain rules.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/clean_reference.h"
#include "golden_program.h"

namespace olventra {
namespace {

// FNV-1a over 64-bit words: every output bit of every frame feeds the hash.
class BitHash
{
public:
    void add(std::uint64_t word)
    {
        for (int i = 0; i < 8; ++i) {
            value_ ^= (word >> (8 * i)) & 0xffu;
            value_ *= 0x100000001b3ull;
        }
    }
    void add(double x) { add(std::bit_cast<std::uint64_t>(x)); }
    void add(float x) { add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(x))); }
    void add(bool b) { add(static_cast<std::uint64_t>(b ? 1 : 0)); }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xcbf29ce484222325ull;
};

using golden::GoldenCase;

std::uint64_t render(const GoldenCase& g)
{
    CleanReference engine;
    BitHash hash;
    golden::drive(
        g, [&](const Controls& c, bool reset) { hash.add(engine.configure(g.rate, c, reset)); },
        [&](std::size_t, Stereo input, Key key, bool meter) {
            const Frame f = engine.step(input, key, meter);
            hash.add(f.out.left);
            hash.add(f.out.right);
            hash.add(f.detector);
            hash.add(f.reduction);
            hash.add(f.keyReady);
        });
    return hash.value();
}

class EngineGolden : public testing::TestWithParam<GoldenCase>
{};

TEST_P(EngineGolden, OutputBitsMatchTheRecording)
{
    const std::uint64_t hash = render(GetParam());
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(hash));
    EXPECT_EQ(hash, GetParam().hash) << "rendered " << text;
}

INSTANTIATE_TEST_SUITE_P(Settings, EngineGolden, testing::ValuesIn(golden::goldenCases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace olventra
