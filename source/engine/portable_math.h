#pragma once

// The transcendental functions the engine's output depends on, built from IEEE additions,
// multiplications and divisions only. C math libraries round these differently from one another
// (and glibc picks FMA variants at run time on some machines), so with them the same settings
// could give other output bits elsewhere; with these kernels they cannot. The library compiles
// with -ffp-contract=off so no path fuses a multiply into an add. Accuracy, against long double
// over the ranges the engine uses (tests/engine/portable_math_test.cpp): the float logarithm and
// e^x within one ulp, 10^x and ln within 1.5, the others within 2 to 3 ulp.

#include <bit>
#include <cstdint>
#include <limits>

#include "engine/portable_math_tables.h"

namespace olventra::portable {

namespace detail {

inline constexpr double kLn2Hi = 6.93147180369123816490e-01; // upper bits of ln 2, exact times small ints
inline constexpr double kLn2Lo = 1.90821492927058770002e-10;
inline constexpr double kInvLn2 = 1.44269504088896338700e+00;
inline constexpr double kLn10 = 2.30258509299404568402e+00;
inline constexpr double kInvLn10 = 4.34294481903251827651e-01;
inline constexpr double kLog10Of2Hi = 3.01029995663611771306e-01; // log10(2), upper bits
inline constexpr double kLog10Of2Lo = 3.69423907715893078616e-13;
inline constexpr double kLog2Of10 = 3.32192809488736218171e+00;
inline constexpr double kHalfPiHi = 1.57079632679489655800e+00;
inline constexpr double kHalfPiLo = 6.12323399573676603587e-17;

// Round to nearest integer (ties away from zero) for |x| < 2^31. The 32-bit conversion is one
// that SSE2 does two lanes at a time.
inline double nearestInteger(double x)
{
    return static_cast<double>(static_cast<std::int32_t>(x < 0.0 ? x - 0.5 : x + 0.5));
}

// 2^k for -1022 <= k <= 1023.
inline double powerOfTwo(int k)
{
    return std::bit_cast<double>(static_cast<std::uint64_t>(k + 1023) << 52);
}

// e^r - 1 for |r| <= 0.35, from its Taylor series up to r^14 (the first dropped term is below
// 2^-55 relative).
inline double expm1Reduced(double r)
{
    constexpr double c2 = 1.0 / 2.0, c3 = 1.0 / 6.0, c4 = 1.0 / 24.0, c5 = 1.0 / 120.0, c6 = 1.0 / 720.0,
                     c7 = 1.0 / 5040.0, c8 = 1.0 / 40320.0, c9 = 1.0 / 362880.0, c10 = 1.0 / 3628800.0,
                     c11 = 1.0 / 39916800.0, c12 = 1.0 / 479001600.0, c13 = 1.0 / 6227020800.0,
                     c14 = 1.0 / 87178291200.0;
    const double tail =
        c3 +
        r * (c4 +
             r * (c5 +
                  r * (c6 + r * (c7 + r * (c8 + r * (c9 + r * (c10 + r * (c11 + r * (c12 + r * (c13 + r * c14))))))))));
    return r + r * r * (c2 + r * tail);
}

// Splits x into k and r with x = k ln 2 + r, |r| <= ln 2 / 2.
inline double reduceByLn2(double x, int& k)
{
    const double n = nearestInteger(x * kInvLn2);
    k = static_cast<int>(n);
    return (x - n * kLn2Hi) - n * kLn2Lo;
}

// 2^k (1 + p) for any k the callers can produce, subnormal results included.
inline double scale(double onePlusP, int k)
{
    if (k > 1023)
        return onePlusP * powerOfTwo(1023) * powerOfTwo(k - 1023);
    if (k < -1022)
        return onePlusP * powerOfTwo(k + 600) * powerOfTwo(-600);
    return onePlusP * powerOfTwo(k);
}

// ln(1 + f) for sqrt(1/2) - 1 <= f < sqrt(2) - 1, as f - s (f - R) with s = f / (2 + f).
inline double log1pReduced(double f)
{
    const double s = f / (2.0 + f);
    const double z = s * s;
    constexpr double c1 = 2.0 / 3.0, c2 = 2.0 / 5.0, c3 = 2.0 / 7.0, c4 = 2.0 / 9.0, c5 = 2.0 / 11.0, c6 = 2.0 / 13.0,
                     c7 = 2.0 / 15.0, c8 = 2.0 / 17.0, c9 = 2.0 / 19.0, c10 = 2.0 / 21.0;
    const double r =
        z * (c1 + z * (c2 + z * (c3 + z * (c4 + z * (c5 + z * (c6 + z * (c7 + z * (c8 + z * (c9 + z * c10)))))))));
    return f - s * (f - r);
}

// Splits a positive finite x into x = 2^e (1 + f) with sqrt(1/2) <= 1 + f < sqrt(2).
inline double splitLog(double x, int& e)
{
    int bias = 0;
    if (x < std::numeric_limits<double>::min()) {
        x *= 0x1p64; // subnormal: normalise first
        bias = -64;
    }
    std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    int exponent = static_cast<int>(bits >> 52) - 1023;
    bits &= 0x000fffffffffffffull;
    double m = std::bit_cast<double>(bits | 0x3ff0000000000000ull); // 1 <= m < 2
    if (m >= 1.4142135623730951) {
        m *= 0.5;
        exponent += 1;
    }
    e = exponent + bias;
    return m - 1.0; // exact
}

// sin and cos for |x| <= pi/4 from their Taylor series.
inline double sinReduced(double x)
{
    const double z = x * x;
    return x + x * z *
                   (-1.0 / 6.0 +
                    z * (1.0 / 120.0 +
                         z * (-1.0 / 5040.0 + z * (1.0 / 362880.0 + z * (-1.0 / 39916800.0 +
                                                                         z * (1.0 / 6227020800.0 +
                                                                              z * (-1.0 / 1307674368000.0 +
                                                                                   z * (1.0 / 355687428096000.0))))))));
}
inline double cosReduced(double x)
{
    const double z = x * x;
    return 1.0 -
           z * (0.5 - z * (1.0 / 24.0 -
                           z * (1.0 / 720.0 - z * (1.0 / 40320.0 -
                                                   z * (1.0 / 3628800.0 - z * (1.0 / 479001600.0 -
                                                                               z * (1.0 / 87178291200.0 -
                                                                                    z * (1.0 / 20922789888000.0))))))));
}

} // namespace detail

// e^x.
inline double exp(double x)
{
    if (!(x > -746.0))
        return x != x ? x : 0.0;
    if (x > 709.8)
        return std::numeric_limits<double>::infinity();
    int k = 0;
    const double r = detail::reduceByLn2(x, k);
    return detail::scale(1.0 + detail::expm1Reduced(r), k);
}

// e^x - 1, accurate for small x.
inline double expm1(double x)
{
    if (x >= -0.34 && x <= 0.34)
        return detail::expm1Reduced(x);
    if (!(x > -40.0))
        return x != x ? x : -1.0;
    if (x > 36.0)
        return exp(x);
    // 2^k (1 + p) - 1 as 2^k p + (2^k - 1): both parts exact, so only the sum rounds.
    int k = 0;
    const double r = detail::reduceByLn2(x, k);
    const double p = detail::expm1Reduced(r);
    return detail::powerOfTwo(k) * p + (detail::powerOfTwo(k) - 1.0);
}

namespace detail {

// 10^x / 2^k from x, its step count n (nearest x * 32 log2 10) and the table entry 2^((n mod 32)/32).
// A template so that the engine's vectorized loops compute the same operations as the scalar
// kernel: T is double or a vector of doubles. Code built once per instruction set passes a `Tag`
// of internal linkage: its instance is then its own, and the linker cannot give one instruction
// set's copy (which passes a wide vector in other registers) to another's caller.
template <typename T, typename Tag = void>
inline T exp10Mantissa(T x, T n, T table)
{
    // log10(2) / 32 split so that n * stepHi is exact for every n the callers' range can give.
    constexpr double hi = std::bit_cast<double>(std::bit_cast<std::uint64_t>(kLog10Of2Hi) & ~0xffffffull);
    constexpr double stepHi = hi / 32.0;
    constexpr double stepLo = ((kLog10Of2Hi - hi) + kLog10Of2Lo) / 32.0;
    const T r = ((x - n * stepHi) - n * stepLo) * kLn10;
    const T p = r + r * r * (0.5 + r * (1.0 / 6.0 + r * (1.0 / 24.0 + r * (1.0 / 120.0 + r * (1.0 / 720.0)))));
    return table + table * p;
}

// 10^x as 2^k times the returned value, 2^(j/32) e^r: a table step and a short series over
// |r| <= ln 2 / 64. Branch-free, so a loop over many x vectorizes.
inline double exp10Split(double x, int& k)
{
    constexpr double stepsPerUnit = 32.0 * kLog2Of10;
    const double n = nearestInteger(x * stepsPerUnit);
    const auto steps = static_cast<std::int32_t>(n);
    k = steps >> 5; // floor division, also for negative steps
    return exp10Mantissa(x, n, kExp2Table[steps & 31]);
}

} // namespace detail

// 10^x.
inline double exp10(double x)
{
    if (!(x > -324.0))
        return x != x ? x : 0.0;
    if (x > 308.3)
        return std::numeric_limits<double>::infinity();
    int k = 0;
    const double mantissa = detail::exp10Split(x, k);
    return detail::scale(mantissa, k);
}

// 10^x for -300 <= x <= 300 (gains in dB / 20): the same bits as exp10, without its range checks.
inline double exp10Moderate(double x)
{
    int k = 0;
    const double mantissa = detail::exp10Split(x, k);
    return mantissa * detail::powerOfTwo(k);
}

// Natural logarithm; x <= 0 gives -inf or NaN.
inline double log(double x)
{
    if (!(x > 0.0))
        return x == 0.0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    if (x == std::numeric_limits<double>::infinity())
        return x;
    int e = 0;
    const double f = detail::splitLog(x, e);
    const double n = static_cast<double>(e);
    return n * detail::kLn2Hi + (detail::log1pReduced(f) + n * detail::kLn2Lo);
}

// Base-10 logarithm.
inline double log10(double x)
{
    if (!(x > 0.0) || x == std::numeric_limits<double>::infinity())
        return log(x);
    int e = 0;
    const double f = detail::splitLog(x, e);
    const double n = static_cast<double>(e);
    return n * detail::kLog10Of2Hi + (detail::log1pReduced(f) * detail::kInvLn10 + n * detail::kLog10Of2Lo);
}

namespace detail {

// log10(2^n m) before the float rounding, from the table entries of m's slice. A template so that
// the engine's vectorized loops compute the same operations as the scalar kernel; `Tag` as for
// exp10Mantissa.
template <typename T, typename Tag = void>
inline T log10Reduced(T m, T n, T inverse, T centre)
{
    const T r = m * inverse - 1.0;
    const T p = r * (1.0 + r * (-0.5 + r * (1.0 / 3.0 + r * (-0.25 + r * (0.2 + r * (-1.0 / 6.0 + r * (1.0 / 7.0)))))));
    const T ln = n * kLn2Hi + (n * kLn2Lo + (centre + p));
    return ln * kInvLn10;
}

} // namespace detail

// Base-10 logarithm of a normal positive finite float, rounded to float. Table-driven, without a
// division or a branch: the reduced argument r = m * inverse - 1 is exact, and a series to r^7 is
// far below float precision.
inline float log10fNormal(float x)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const std::uint32_t j = (bits >> 16) & 127u;
    const bool upper = j >= 53; // the upper slices use m / 2, so r stays small
    const int e = static_cast<int>(bits >> 23) - 127 + (upper ? 1 : 0);
    const double m =
        static_cast<double>(std::bit_cast<float>((bits & 0x007fffffu) | 0x3f800000u)) * (upper ? 0.5 : 1.0);
    return static_cast<float>(
        detail::log10Reduced(m, static_cast<double>(e), detail::kLogInverse[j], detail::kLogOfCentre[j]));
}

// True for the floats log10fNormal takes: positive, normal and finite.
inline bool normalPositive(float x)
{
    return std::bit_cast<std::uint32_t>(x) - 0x00800000u < 0x7f000000u;
}

// Base-10 logarithm of a float, rounded to float.
inline float log10f(float x)
{
    if (!normalPositive(x)) // subnormal, zero, negative, inf or NaN: rare
        return static_cast<float>(log10(static_cast<double>(x)));
    return log10fNormal(x);
}

// ln(1 + x), accurate for small x.
inline double log1p(double x)
{
    const double u = 1.0 + x;
    if (u == 1.0)
        return x;
    if (!(u > 0.0) || u == std::numeric_limits<double>::infinity())
        return log(u);
    // The rounding of 1 + x is undone by the factor x / (u - 1).
    return log(u) * (x / (u - 1.0));
}

// tan(x) for 0 <= x < pi/2 (the key filter's prewarping; other arguments are not needed).
inline double tanHalfTurn(double x)
{
    if (x <= 0.7853981633974483)
        return detail::sinReduced(x) / detail::cosReduced(x);
    const double y = (detail::kHalfPiHi - x) + detail::kHalfPiLo; // exact first step
    return detail::cosReduced(y) / detail::sinReduced(y);
}

} // namespace olventra::portable
