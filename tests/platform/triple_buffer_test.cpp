#include "platform/triple_buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

namespace olventra {
namespace {

// Every word of a slot carries the same number, so a slot read while it is written shows.
struct Numbered {
    std::array<std::uint64_t, 64> words{};
    void fill(std::uint64_t n) { words.fill(n); }
    bool whole() const
    {
        for (std::uint64_t w : words)
            if (w != words[0])
                return false;
        return true;
    }
};

TEST(TripleBuffer, TakesOnlyWhatWasPublishedAndSkipsToTheNewest)
{
    TripleBuffer<Numbered> buffer;
    EXPECT_FALSE(buffer.takeNewest()) << "nothing published yet";
    EXPECT_EQ(buffer.readerSlot().words[0], 0u);

    for (std::uint64_t n : {1u, 2u, 3u}) {
        buffer.writerSlot().fill(n);
        buffer.publish();
    }
    ASSERT_TRUE(buffer.takeNewest());
    EXPECT_EQ(buffer.readerSlot().words[0], 3u) << "older publications are overtaken";
    EXPECT_FALSE(buffer.takeNewest()) << "a slot is taken once";
    EXPECT_EQ(buffer.readerSlot().words[0], 3u) << "the reader keeps its slot";

    // The writer never writes into the slot the reader holds.
    buffer.writerSlot().fill(4);
    EXPECT_EQ(buffer.readerSlot().words[0], 3u);
    buffer.publish();
    ASSERT_TRUE(buffer.takeNewest());
    EXPECT_EQ(buffer.readerSlot().words[0], 4u);
}

TEST(TripleBuffer, ReaderOnAnotherThreadSeesWholeSlotsInOrder)
{
    TripleBuffer<Numbered> buffer;
    constexpr std::uint64_t last = 100000;
    std::atomic<bool> done{false};
    std::uint64_t torn = 0, backwards = 0, previous = 0;
    std::thread reader([&] {
        for (;;) {
            const bool finished = done.load();
            if (buffer.takeNewest()) {
                const Numbered& slot = buffer.readerSlot();
                torn += slot.whole() ? 0 : 1;
                backwards += slot.words[0] < previous ? 1 : 0;
                previous = slot.words[0];
            }
            if (finished)
                return;
        }
    });
    for (std::uint64_t n = 1; n <= last; ++n) {
        buffer.writerSlot().fill(n);
        buffer.publish();
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(torn, 0u);
    EXPECT_EQ(backwards, 0u);
    EXPECT_EQ(previous, last) << "the newest slot is visible once the writer stops";
}

} // namespace
} // namespace olventra
