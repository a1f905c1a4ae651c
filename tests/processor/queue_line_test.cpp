// The automation cursor's line two frames at a time: each lane of lineAt<FramePair>(i) must be
// the scalar lineAt of frames i and i + 1 bit for bit, over rising, falling, short and long
// stretches, from the block start and from a point inside the block.
#include "processor/queue.h"

#include "hosting/parameter_changes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace {

using olventra::vst3::Queue;

struct Stretch {
    double start;
    std::int32_t firstOffset;
    double firstValue;
    std::int32_t secondOffset;
    double secondValue;
};

TEST(QueueLine, TwoLanesGiveTheScalarLineBits)
{
    const Stretch stretches[] = {
        {1.0, 63, 0.5, 4000, 0.1},   {0.0, 7, 1.0, 9, 0.3},          {0.3, 1, 0.7, 8191, 0.0},
        {0.9, 2000, 0.1, 2003, 0.8}, {0.25, 511, 0.75, 1024, 0.125},
    };
    for (const Stretch& s : stretches) {
        olventra::hosting::ParamValueQueue values(4);
        Steinberg::int32 index = 0;
        values.addPoint(s.firstOffset, s.firstValue, index);
        values.addPoint(s.secondOffset, s.secondValue, index);
        Queue cursor;
        cursor.reset(s.start);
        cursor.attach(&values);
        for (int stretch = 0; stretch < 2; ++stretch) {
            ASSERT_TRUE(cursor.pending);
            for (std::int32_t i = cursor.previousOffset + 1; i + 1 < cursor.targetOffset; ++i) {
                const Queue::FramePair pair = cursor.lineAt<Queue::FramePair>(i);
                ASSERT_EQ(std::bit_cast<std::uint64_t>(pair[0]), std::bit_cast<std::uint64_t>(cursor.lineAt(i)))
                    << "frame " << i;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(pair[1]), std::bit_cast<std::uint64_t>(cursor.lineAt(i + 1)))
                    << "frame " << i + 1;
            }
            cursor.reach();
        }
    }
}

} // namespace
