// Every instruction set's form of the telemetry folds against a plain one-by-one fold: the same
// extremes for every length (short stretches, whole groups of lanes and the overlapping last
// group), with non-finite samples and reductions counting as 0.
#include "engine/gain_pass.h"
#include "processor/lane_folds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

using namespace olventra::vst3::visual;

std::vector<std::pair<LaneFolds, const char*>> formsHere()
{
    std::vector<std::pair<LaneFolds, const char*>> forms{{laneFoldsSse2(), "SSE2"}};
    if (olventra::engine_detail::avx2Available())
        forms.emplace_back(laneFoldsAvx2(), "AVX2");
    return forms;
}

float finiteOrZero(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}

struct Stretch {
    const char* name;
    std::vector<float> left, right;
    std::vector<double> reductions;
};

// Frames that put each extreme in another place: first, last, in the tail beyond whole groups,
// and behind non-finite values that must not count as extremes.
std::vector<Stretch> stretches()
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Stretch> all;
    for (const int n : {1, 3, 7, 8, 9, 15, 16, 17, 31, 33, 250, 256}) {
        Stretch s{"ramp", {}, {}, {}};
        std::uint32_t seed = static_cast<std::uint32_t>(n) * 2654435761u;
        for (int k = 0; k < n; ++k) {
            seed = seed * 1664525u + 1013904223u;
            const float v = static_cast<float>(static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
            s.left.push_back(v);
            s.right.push_back(-0.5f * v);
            s.reductions.push_back(static_cast<double>(v) * 30.0);
        }
        all.push_back(s);
        Stretch last = s; // the extremes in the very last frame
        last.name = "extremes last";
        last.left.back() = 3.0f;
        last.right.back() = -4.0f;
        last.reductions.back() = 70.0;
        all.push_back(last);
        Stretch odd = s; // non-finite values everywhere, huge ones counting as they are
        odd.name = "non-finite";
        for (int k = 0; k < n; k += 3) {
            odd.left[static_cast<std::size_t>(k)] = k % 2 != 0 ? inf : nan;
            odd.right[static_cast<std::size_t>(k)] = -inf;
            odd.reductions[static_cast<std::size_t>(k)] = k % 2 != 0 ? std::numeric_limits<double>::infinity() : NAN;
        }
        odd.left.back() = 1e30f;
        all.push_back(odd);
    }
    return all;
}

TEST(LaneFolds, EveryFormFindsTheOneByOneExtremes)
{
    for (const auto& [folds, form] : formsHere()) {
        for (const Stretch& s : stretches()) {
            const int n = static_cast<int>(s.left.size());
            for (const float start : {0.0f, 0.25f}) {
                float expectedLow = start, expectedHigh = start;
                double expectedLargest = start;
                for (int k = 0; k < n; ++k) {
                    for (const float v : {finiteOrZero(s.left[static_cast<std::size_t>(k)]),
                                          finiteOrZero(s.right[static_cast<std::size_t>(k)])}) {
                        expectedLow = std::min(expectedLow, v);
                        expectedHigh = std::max(expectedHigh, v);
                    }
                    const double r = s.reductions[static_cast<std::size_t>(k)];
                    expectedLargest = std::max(expectedLargest, std::isfinite(r) ? r : 0.0);
                }
                float low = start, high = start;
                double largest = start;
                folds.bounds(low, high, s.left.data(), s.right.data(), n);
                folds.reduction(largest, s.reductions.data(), n);
                EXPECT_EQ(low, expectedLow) << form << " " << s.name << " n=" << n;
                EXPECT_EQ(high, expectedHigh) << form << " " << s.name << " n=" << n;
                EXPECT_EQ(largest, expectedLargest) << form << " " << s.name << " n=" << n;
            }
        }
    }
}

TEST(LaneFolds, NothingToFoldChangesNothing)
{
    for (const auto& [folds, form] : formsHere()) {
        float low = -0.5f, high = 0.5f;
        double largest = 3.0;
        folds.bounds(low, high, nullptr, nullptr, 0);
        folds.reduction(largest, nullptr, 0);
        EXPECT_EQ(low, -0.5f) << form;
        EXPECT_EQ(high, 0.5f) << form;
        EXPECT_EQ(largest, 3.0) << form;
    }
}

} // namespace
