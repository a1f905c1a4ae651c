// The queue that carries a controller's edits from the UI thread to the audio thread, and the
// component handler that fills it.
#include "hosting/component_handler.h"
#include "hosting/parameter_changes.h"
#include "hosting/parameter_edit_queue.h"

#include "support/realtime_guard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace olventra::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using Edit = hosting::ParameterEditQueue::Edit;

std::vector<Edit> drain(hosting::ParameterEditQueue& queue)
{
    std::vector<Edit> out;
    Edit edit;
    while (queue.pop(edit))
        out.push_back(edit);
    return out;
}

// The points of the block's queue for `id`: {offset, value} in order; empty when it has none.
std::vector<std::pair<int32, double>> pointsOf(hosting::ParameterChanges& changes, ParamID id)
{
    std::vector<std::pair<int32, double>> out;
    for (int32 k = 0; k < changes.getParameterCount(); ++k) {
        IParamValueQueue* queue = changes.getParameterData(k);
        if (queue->getParameterId() != id)
            continue;
        for (int32 p = 0; p < queue->getPointCount(); ++p) {
            int32 offset = -1;
            ParamValue value = -1.0;
            EXPECT_EQ(queue->getPoint(p, offset, value), kResultOk);
            out.emplace_back(offset, value);
        }
    }
    return out;
}

TEST(ParameterEditQueue, KeepsOrderAndDropsWhatAFullQueueCannotHold)
{
    const struct {
        std::size_t capacity;
        int pushes;
        std::size_t kept;
    } cases[] = {{1, 1, 1}, {1, 3, 1}, {4, 4, 4}, {4, 9, 4}, {0, 2, 1} /* at least one slot */};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << ", pushes " << c.pushes);
        hosting::ParameterEditQueue queue(c.capacity);
        std::vector<Edit> expected;
        for (int k = 0; k < c.pushes; ++k) {
            const Edit edit{static_cast<ParamID>(k % 3), 0.1 * k};
            const bool taken = queue.push(edit.id, edit.value);
            EXPECT_EQ(taken, static_cast<std::size_t>(k) < c.kept) << k;
            if (taken)
                expected.push_back(edit);
        }
        EXPECT_EQ(queue.dropped(), static_cast<std::uint64_t>(c.pushes) - c.kept);
        EXPECT_EQ(drain(queue), expected) << "the oldest edits are kept, in push order";
        EXPECT_TRUE(queue.push(7, 0.7)) << "room again once read";
        EXPECT_EQ(drain(queue), (std::vector<Edit>{{7, 0.7}}));
    }
}

TEST(ParameterEditQueue, WrapsAroundItsStorage)
{
    hosting::ParameterEditQueue queue(3);
    std::vector<Edit> expected, read;
    for (int round = 0; round < 10; ++round) {
        for (int k = 0; k < 2; ++k) {
            const Edit edit{static_cast<ParamID>(round), round + 0.5 * k};
            ASSERT_TRUE(queue.push(edit.id, edit.value));
            expected.push_back(edit);
        }
        const std::vector<Edit> got = drain(queue);
        read.insert(read.end(), got.begin(), got.end());
    }
    EXPECT_EQ(read, expected);
    EXPECT_EQ(queue.dropped(), 0u);
}

TEST(ParameterEditQueue, MovesIntoABlockAtItsFirstFrameAndTheLatestEditWins)
{
    hosting::ParameterEditQueue queue(8);
    hosting::ParameterChanges changes(2, 4);
    // Automation already in the block: a point at frame 0 the edit overrides, one later it keeps.
    ASSERT_TRUE(changes.add(0, 0, 0.9));
    ASSERT_TRUE(changes.add(0, 100, 0.8));
    for (const Edit& edit : {Edit{0, 0.25}, Edit{1, 0.5}, Edit{0, 0.3}, Edit{2, 0.75}, Edit{1, 0.6}})
        ASSERT_TRUE(queue.push(edit.id, edit.value));

    // Parameter 2 finds no free queue in this block: it and what follows wait for the next one.
    EXPECT_EQ(queue.moveInto(changes), 3u);
    EXPECT_EQ(pointsOf(changes, 0), (std::vector<std::pair<int32, double>>{{0, 0.3}, {100, 0.8}}));
    EXPECT_EQ(pointsOf(changes, 1), (std::vector<std::pair<int32, double>>{{0, 0.5}}));
    EXPECT_TRUE(pointsOf(changes, 2).empty());

    changes.clear();
    EXPECT_EQ(queue.moveInto(changes), 2u);
    EXPECT_EQ(pointsOf(changes, 2), (std::vector<std::pair<int32, double>>{{0, 0.75}}));
    EXPECT_EQ(pointsOf(changes, 1), (std::vector<std::pair<int32, double>>{{0, 0.6}}));
    EXPECT_EQ(changes.getParameterCount(), 2);

    changes.clear();
    EXPECT_EQ(queue.moveInto(changes), 0u);
    EXPECT_EQ(changes.getParameterCount(), 0);
}

// A UI thread pushing as fast as it can against an audio thread reading block by block: every
// edit arrives once, in order, or is counted as dropped; the reader never allocates, locks or waits.
TEST(ParameterEditQueue, CarriesEditsBetweenThreadsInOrderWithoutBlockingTheReader)
{
    constexpr int total = 200000;
    hosting::ParameterEditQueue queue(64);
    std::vector<ParamValue> received;
    received.reserve(total);
    std::size_t taken = 0;
    RealtimeCounts readerCounts;

    std::thread reader([&] {
        hosting::ParameterChanges changes(1, 1);
        RealtimeGuard guard;
        while (taken + queue.dropped() < static_cast<std::size_t>(total)) {
            changes.clear();
            const std::size_t moved = queue.moveInto(changes);
            if (moved == 0)
                continue;
            taken += moved;
            int32 offset = 0;
            ParamValue value = 0.0;
            changes.getParameterData(0)->getPoint(0, offset, value);
            received.push_back(value); // within the reserved capacity
        }
        readerCounts = guard.stop();
    });
    ParamValue lastAccepted = -1.0;
    for (int k = 0; k < total; ++k) {
        if (queue.push(0, k))
            lastAccepted = k;
    }
    reader.join();

    EXPECT_EQ(taken + queue.dropped(), static_cast<std::size_t>(total));
    EXPECT_GT(taken, 0u);
    // A block keeps only the latest of the edits it takes: values may be skipped, never reordered.
    for (std::size_t k = 1; k < received.size(); ++k)
        ASSERT_LT(received[k - 1], received[k]) << k;
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), lastAccepted) << "the last accepted edit reaches the reader";
    if (realtimeCoverage().allocations && realtimeCoverage().locks) {
        EXPECT_TRUE(readerCounts.clean()) << readerCounts;
    }
}

TEST(ComponentHandler, ForwardsPerformEditsWhileAQueueIsAttached)
{
    auto handler = owned(new hosting::ComponentHandler);
    hosting::ParameterEditQueue queue(2);

    EXPECT_EQ(handler->performEdit(1, 0.1), kResultOk);
    handler->forwardEdits(&queue);
    EXPECT_EQ(handler->beginEdit(2), kResultOk);
    EXPECT_EQ(handler->performEdit(2, 0.2), kResultOk);
    EXPECT_EQ(handler->performEdit(2, 0.3), kResultOk);
    EXPECT_EQ(handler->performEdit(2, 0.4), kResultFalse) << "a full queue reports the drop";
    EXPECT_EQ(handler->endEdit(2), kResultOk);
    handler->forwardEdits(nullptr);
    EXPECT_EQ(handler->performEdit(3, 0.5), kResultOk);

    EXPECT_EQ(drain(queue), (std::vector<Edit>{{2, 0.2}, {2, 0.3}}));
    EXPECT_EQ(queue.dropped(), 1u);
    using Kind = hosting::ComponentHandler::Edit::Kind;
    const std::vector<hosting::ComponentHandler::Edit> recorded{
        {Kind::perform, 1, 0.1}, {Kind::begin, 2, 0.0}, {Kind::perform, 2, 0.2}, {Kind::perform, 2, 0.3},
        {Kind::perform, 2, 0.4}, {Kind::end, 2, 0.0},   {Kind::perform, 3, 0.5}};
    EXPECT_EQ(handler->edits(), recorded) << "every call is still recorded";
}

} // namespace
} // namespace olventra::test
