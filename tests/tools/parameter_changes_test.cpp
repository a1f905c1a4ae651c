#include "hosting/parameter_changes.h"

#include "support/realtime_guard.h"

#include <gtest/gtest.h>

#include <vector>

namespace olventra::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

std::vector<std::pair<int32, double>> pointsOf(IParamValueQueue& queue)
{
    std::vector<std::pair<int32, double>> out;
    for (int32 k = 0; k < queue.getPointCount(); ++k) {
        int32 offset = -99;
        ParamValue value = -99.0;
        EXPECT_EQ(queue.getPoint(k, offset, value), kResultOk);
        out.emplace_back(offset, value);
    }
    return out;
}

TEST(ParameterChanges, PointsStayOrderedAndSameOffsetReplaces)
{
    hosting::ParamValueQueue queue(8);
    queue.reset(3);
    struct Step {
        int32 offset;
        double value;
        int32 index; // where addPoint reports it
    };
    for (const Step& s : {Step{20, 0.2, 0}, Step{5, 0.05, 0}, Step{40, 0.4, 2}, Step{20, 0.25, 1}, Step{10, 0.1, 1}}) {
        int32 index = -1;
        ASSERT_EQ(queue.addPoint(s.offset, s.value, index), kResultOk);
        EXPECT_EQ(index, s.index) << s.offset;
    }
    const std::vector<std::pair<int32, double>> expected{{5, 0.05}, {10, 0.1}, {20, 0.25}, {40, 0.4}};
    EXPECT_EQ(pointsOf(queue), expected);
    EXPECT_EQ(queue.getParameterId(), 3u);
    int32 offset = 0;
    ParamValue value = 0.0;
    EXPECT_EQ(queue.getPoint(4, offset, value), kResultFalse);
    EXPECT_EQ(queue.getPoint(-1, offset, value), kResultFalse);
}

TEST(ParameterChanges, FullQueueRefusesNewOffsetsButStillReplaces)
{
    hosting::ParamValueQueue queue(2);
    int32 index = 0;
    ASSERT_EQ(queue.addPoint(1, 0.1, index), kResultOk);
    ASSERT_EQ(queue.addPoint(2, 0.2, index), kResultOk);
    EXPECT_EQ(queue.addPoint(3, 0.3, index), kResultFalse);
    EXPECT_EQ(queue.addPoint(2, 0.9, index), kResultOk);
    const std::vector<std::pair<int32, double>> expected{{1, 0.1}, {2, 0.9}};
    EXPECT_EQ(pointsOf(queue), expected);
}

TEST(ParameterChanges, OneQueuePerParameterWithinCapacity)
{
    hosting::ParameterChanges changes(2, 4);
    int32 index = -1;
    IParamValueQueue* ratio = changes.addParameterData(1, index);
    ASSERT_NE(ratio, nullptr);
    EXPECT_EQ(index, 0);
    IParamValueQueue* knee = changes.addParameterData(2, index);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(changes.addParameterData(1, index), ratio);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(changes.addParameterData(3, index), nullptr);
    EXPECT_EQ(changes.getParameterCount(), 2);
    EXPECT_EQ(changes.getParameterData(1), knee);
    EXPECT_EQ(changes.getParameterData(2), nullptr);

    EXPECT_TRUE(changes.add(1, 0, 0.5));
    changes.clear();
    EXPECT_EQ(changes.getParameterCount(), 0);
    // A reused queue starts empty and belongs to its new parameter.
    ASSERT_TRUE(changes.add(7, 3, 0.7));
    ASSERT_EQ(changes.getParameterCount(), 1);
    EXPECT_EQ(changes.getParameterData(0)->getParameterId(), 7u);
    EXPECT_EQ(changes.getParameterData(0)->getPointCount(), 1);
}

TEST(ParameterChanges, AnswersItsInterfaces)
{
    hosting::ParameterChanges changes(1, 1);
    void* object = nullptr;
    EXPECT_EQ(changes.queryInterface(IParameterChanges::iid, &object), kResultOk);
    EXPECT_EQ(object, static_cast<IParameterChanges*>(&changes));
    changes.release();
    EXPECT_EQ(changes.queryInterface(IParamValueQueue::iid, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    int32 index = 0;
    IParamValueQueue* queue = changes.addParameterData(0, index);
    EXPECT_EQ(queue->queryInterface(IParamValueQueue::iid, &object), kResultOk);
    queue->release();
}

TEST(ParameterChanges, FillingAndClearingAllocateNothing)
{
    hosting::ParameterChanges changes(12, 64);
    RealtimeGuard guard;
    for (int block = 0; block < 100; ++block) {
        changes.clear();
        for (ParamID id = 0; id < 12; ++id) {
            for (int32 k = 0; k < 64; ++k)
                changes.add(id, 63 - k, k / 64.0);
        }
    }
    EXPECT_TRUE(guard.stop().clean());
}

} // namespace
} // namespace olventra::test
