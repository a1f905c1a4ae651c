// The engine's own transcendental kernels against long double references, over dense samples of
// the ranges the engine feeds them and coarser samples of everything else. Each must stay within
// its measured ulp bound (one ulp for the float logarithm and e^x); the float logarithm is also
// checked for how often it is correctly rounded.
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "engine/portable_math.h"

namespace olventra {
namespace {

// Distance in units in the last place of the double nearest the reference.
double ulpError(double value, long double reference)
{
    const double nearest = static_cast<double>(reference);
    if (value == nearest)
        return 0.0;
    const double ulp = std::nextafter(std::fabs(nearest), std::numeric_limits<double>::infinity()) - std::fabs(nearest);
    return static_cast<double>(std::fabs(static_cast<long double>(value) - reference) / ulp);
}

struct Sweep {
    const char* name;
    std::function<double(double)> fast;
    std::function<long double(long double)> reference;
    double from;
    double to;
    int points;
    double maxUlp; // measured bound; the float logarithm and e^x are within one ulp
};

class PortableMath : public testing::TestWithParam<Sweep>
{};

TEST_P(PortableMath, WithinItsUlpBoundOfLongDouble)
{
    const Sweep& s = GetParam();
    double worst = 0.0;
    double worstAt = 0.0;
    for (int i = 0; i <= s.points; ++i) {
        const double x = s.from + (s.to - s.from) * (static_cast<double>(i) / s.points);
        const double error = ulpError(s.fast(x), s.reference(static_cast<long double>(x)));
        if (error > worst) {
            worst = error;
            worstAt = x;
        }
    }
    EXPECT_LE(worst, s.maxUlp) << s.name << " worst at " << worstAt;
}

using portable::exp;
using portable::exp10;
using portable::expm1;
using portable::log;
using portable::log10;
using portable::log1p;
using portable::tanHalfTurn;

INSTANTIATE_TEST_SUITE_P(Ranges, PortableMath,
                         testing::Values(
                             // Gains in dB times 0.05: Range, Threshold and Makeup.
                             Sweep{"exp10_gains", [](double x) { return exp10(x); },
                                   [](long double x) { return std::pow(10.0L, x); }, -4.5, 1.8, 2000000, 1.5},
                             Sweep{"exp10_wide", [](double x) { return exp10(x); },
                                   [](long double x) { return std::pow(10.0L, x); }, -300.0, 300.0, 200000, 1.5},
                             // Poles and one-pole coefficients: -1/n and -1000/(tau fs).
                             Sweep{"exp_poles", [](double x) { return exp(x); },
                                   [](long double x) { return std::exp(x); }, -40.0, 0.0, 2000000, 1.0},
                             Sweep{"exp_wide", [](double x) { return exp(x); },
                                   [](long double x) { return std::exp(x); }, -700.0, 700.0, 200000, 1.0},
                             Sweep{"expm1_small", [](double x) { return expm1(x); },
                                   [](long double x) { return std::expm1(x); }, -0.5, 0.5, 2000000, 2.0},
                             Sweep{"expm1_tiny", [](double x) { return expm1(x); },
                                   [](long double x) { return std::expm1(x); }, -1e-6, 1e-6, 200000, 1.0},
                             Sweep{"expm1_wide", [](double x) { return expm1(x); },
                                   [](long double x) { return std::expm1(x); }, -60.0, 60.0, 200000, 3.0},
                             // Mixed gains for the meter, 10^-4 .. 1.
                             Sweep{"log10_gains", [](double x) { return log10(x); },
                                   [](long double x) { return std::log10(x); }, 1e-4, 1.0, 2000000, 2.0},
                             Sweep{"log10_wide", [](double x) { return log10(x); },
                                   [](long double x) { return std::log10(x); }, 1e-300, 1e300, 200000, 2.0},
                             Sweep{"log_around_one", [](double x) { return log(x); },
                                   [](long double x) { return std::log(x); }, 0.5, 2.0, 2000000, 1.5},
                             // The bypass ramp's cross-faded gain, -1 < x <= 0.
                             Sweep{"log1p_ramp", [](double x) { return log1p(x); },
                                   [](long double x) { return std::log1p(x); }, -0.9999, 0.0, 2000000, 1.5},
                             Sweep{"log1p_tiny", [](double x) { return log1p(x); },
                                   [](long double x) { return std::log1p(x); }, -1e-8, 1e-8, 200000, 2.5},
                             // Key filter prewarping: pi * cutoff / rate for 2.5e-5 <= cutoff / rate <= 0.495.
                             Sweep{"tan_prewarp", [](double x) { return tanHalfTurn(x); },
                                   [](long double x) { return std::tan(x); }, 7.85e-5, 1.5551, 2000000, 3.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every 61st positive float, subnormals and the largest included: within one ulp of the
// correctly rounded value, and correctly rounded almost always.
TEST(PortableLog10f, DenseOverAllPositiveFloats)
{
    std::uint64_t checked = 0;
    std::uint64_t exact = 0;
    std::uint32_t worstBits = 0;
    std::int64_t worst = 0;
    for (std::uint64_t bits = 1; bits < 0x7f800000u; bits += 61) {
        const float x = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        const float fast = portable::log10f(x);
        const float reference = static_cast<float>(std::log10(static_cast<long double>(x)));
        // Floats of one sign are ordered like their bit patterns; log10 changes sign at 1.
        const std::int64_t a = std::signbit(fast) ? -std::int64_t(std::bit_cast<std::uint32_t>(-fast))
                                                  : std::int64_t(std::bit_cast<std::uint32_t>(fast));
        const std::int64_t b = std::signbit(reference) ? -std::int64_t(std::bit_cast<std::uint32_t>(-reference))
                                                       : std::int64_t(std::bit_cast<std::uint32_t>(reference));
        const std::int64_t distance = a > b ? a - b : b - a;
        if (distance > worst) {
            worst = distance;
            worstBits = static_cast<std::uint32_t>(bits);
        }
        exact += distance == 0;
        ++checked;
    }
    EXPECT_LE(worst, 1) << "at float bits 0x" << std::hex << worstBits;
    EXPECT_GE(static_cast<double>(exact) / static_cast<double>(checked), 0.999999);
}

TEST(PortableLog10f, ExactPowersOfTen)
{
    EXPECT_EQ(portable::log10f(1.0f), 0.0f);
    EXPECT_EQ(portable::log10f(10.0f), 1.0f);
    EXPECT_EQ(portable::log10f(100.0f), 2.0f);
    EXPECT_EQ(portable::log10f(0.1f), std::log10(0.1f));
}

TEST(PortableMathEdges, SpecialArguments)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(portable::exp(-inf), 0.0);
    EXPECT_EQ(portable::exp(-1e300), 0.0);
    EXPECT_EQ(portable::exp(0.0), 1.0);
    EXPECT_EQ(portable::exp(1000.0), inf);
    EXPECT_TRUE(std::isnan(portable::exp(std::nan(""))));
    EXPECT_EQ(portable::expm1(-inf), -1.0);
    EXPECT_EQ(portable::expm1(0.0), 0.0);
    EXPECT_EQ(portable::exp10(0.0), 1.0);
    EXPECT_EQ(portable::exp10(1.0), 10.0);
    EXPECT_EQ(portable::exp10(2.0), 100.0);
    EXPECT_EQ(portable::log10(1.0), 0.0);
    EXPECT_EQ(portable::log10(0.0), -inf);
    EXPECT_TRUE(std::isnan(portable::log10(-1.0)));
    EXPECT_EQ(portable::log1p(0.0), 0.0);
    EXPECT_EQ(portable::log1p(-1.0), -inf);
    // Subnormal arguments are normalised before the split.
    EXPECT_LE(ulpError(portable::log(4.9406564584124654e-324), std::log(4.9406564584124654e-324L)), 1.0);
}

} // namespace
} // namespace olventra
