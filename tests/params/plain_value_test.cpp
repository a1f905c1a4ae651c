// The one normalized-to-plain conversion: known plain values at the ends, the defaults and the
// Key Low Cut step boundaries, and the vector form's lanes against the scalar form bit for bit.
#include "params/plain_value.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using namespace olventra;
using namespace olventra::vst3;

struct Known {
    ParameterId id;
    double normalized;
    double plain;
};

TEST(PlainValue, GivesTheKnownPlainValues)
{
    const Known cases[] = {
        {kThreshold, 0.0, -80.0}, {kThreshold, 1.0, 0.0},    {kThreshold, 0.5, -40.0}, {kRatio, 0.0, 1.0},
        {kRatio, 1.0, 40.0},      {kRatio, 0.5, 20.5},       {kKnee, 1.0, 36.0},       {kAttack, 0.01, 10.0},
        {kRelease, 0.01, 100.0},  {kMix, 1.0, 100.0},        {kMakeup, 0.0, -36.0},    {kMakeup, 0.5, 0.0},
        {kMakeup, 1.0, 36.0},     {kRange, 0.75, 60.0},      {kExternalKey, 1.0, 1.0}, {kKeyLowCut, 0.5, 200.0},
        {kKeyLowCut, 0.01, 4.0},  {kKeyLowCut, 0.0125, 5.0},
    };
    for (const Known& c : cases)
        EXPECT_EQ(linearPlain(c.id, c.normalized), c.plain) << "parameter " << c.id << " at " << c.normalized;
}

TEST(PlainValue, KeyLowCutSnapsToWholeStepsWithHalvesUp)
{
    const double below = std::nextafter(0.0125, 0.0);
    const Known cases[] = {
        {kKeyLowCut, 0.0, 0.0},    {kKeyLowCut, 0.01, 0.0},    {kKeyLowCut, below, 0.0}, {kKeyLowCut, 0.0125, 10.0},
        {kKeyLowCut, 0.025, 10.0}, {kKeyLowCut, 0.0375, 20.0}, {kKeyLowCut, 0.4, 160.0}, {kKeyLowCut, 1.0, 400.0},
    };
    for (const Known& c : cases)
        EXPECT_EQ(keyLowCutHz(c.normalized), c.plain) << "at " << c.normalized;
}

// Normalized values over 0..1 with the Key Low Cut step edges and their neighbours.
std::vector<double> sweep()
{
    std::vector<double> values;
    for (int i = 0; i <= 4000; ++i)
        values.push_back(i / 4000.0);
    for (int k = 0; k <= 80; ++k) {
        const double edge = k / 80.0;
        values.push_back(std::nextafter(edge, 0.0));
        values.push_back(std::nextafter(edge, 1.0));
    }
    values.push_back(0.01);
    values.push_back(0.75);
    return values;
}

TEST(PlainValue, VectorLanesGiveTheScalarBits)
{
    using Pair = double __attribute__((vector_size(16)));
    const std::vector<double> values = sweep();
    for (int id = 0; id < parameterCount; ++id) {
        const auto parameter = static_cast<ParameterId>(id);
        for (std::size_t i = 0; i + 1 < values.size(); ++i) {
            const Pair lanes = linearPlain(parameter, Pair{values[i], values[i + 1]});
            EXPECT_EQ(std::bit_cast<std::uint64_t>(lanes[0]),
                      std::bit_cast<std::uint64_t>(linearPlain(parameter, values[i])));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(lanes[1]),
                      std::bit_cast<std::uint64_t>(linearPlain(parameter, values[i + 1])));
        }
    }
}

} // namespace
