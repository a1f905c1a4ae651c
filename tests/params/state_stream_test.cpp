#include "params/state_stream.h"

#include "params/stream_bytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace olventra::vst3 {
namespace {

using testing::appendDouble;
using testing::appendDoubles;
using testing::appendTag;
using testing::appendUint32;
using testing::Bytes;
using testing::ByteStream;
using testing::componentStream;
using testing::LimitedStream;
using testing::slotStream;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Values a reader must refuse wherever they appear.
const double badValues[] = {1.0000001, -0.0000001, 1.0000000001, std::nextafter(1.0, 2.0), -1e-300, nan, inf, -inf};

// Valid, distinctive values that differ from the defaults everywhere.
constexpr Settings sentinel{0.11, 0.22, 0.33, 0.44, 0.55, 0.66, 0.77, 0.88, 1.0, 1.0, 0.9, 1.0};

// Compare bit patterns so that negative zero and NaN payloads count.
void expectSameBits(const Settings& actual, const Settings& expected)
{
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(actual[i]), std::bit_cast<std::uint64_t>(expected[i])) << "value " << i;
}

Bytes written(const Settings& settings)
{
    ByteStream stream;
    EXPECT_TRUE(write(&stream, settings));
    return stream.bytes();
}

// --- Component state: writing -------------------------------------------------------------------

struct VersionCase {
    const char* label;
    double keyLowCut;
    double style;
    std::string_view magic;
    std::size_t count;
};

class ComponentVersion : public ::testing::TestWithParam<VersionCase>
{};

TEST_P(ComponentVersion, WritesTheOldestVersionThatLosesNothing)
{
    const auto& c = GetParam();
    Settings settings = sentinel;
    settings[kKeyLowCut] = c.keyLowCut;
    settings[kStyle] = c.style;

    const Bytes bytes = written(settings);
    EXPECT_EQ(bytes.size(), 4 + 8 * c.count);
    EXPECT_EQ(bytes, componentStream(c.magic, settings, c.count));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ComponentVersion,
    ::testing::Values(VersionCase{"Neither", 0.0, 0.0, "OLV1", 10}, VersionCase{"KeyLowCut", 0.25, 0.0, "OLV2", 11},
                      VersionCase{"TinyKeyLowCut", 5e-324, 0.0, "OLV2", 11}, VersionCase{"Style", 0.0, 1.0, "OLV3", 12},
                      VersionCase{"Both", 0.25, 1.0, "OLV3", 12}, VersionCase{"StyleBelowHalf", 0.0, 0.25, "OLV3", 12},
                      VersionCase{"NegativeZeros", -0.0, -0.0, "OLV1", 10}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ComponentState, DefaultSettingsAreEightyFourBytesOfVersionOne)
{
    Bytes expected = {'O', 'L', 'V', '1'};
    for (double value : {1.0, 0.0, 0.0, 0.01, 0.01, 1.0, 0.5, 0.75, 0.0, 0.0})
        appendDouble(expected, value);
    EXPECT_EQ(written(defaultSettings), expected);
    EXPECT_EQ(expected.size(), 84u);
}

TEST(ComponentState, WriteRefusesNullStream)
{
    EXPECT_FALSE(write(nullptr, defaultSettings));
}

TEST(ComponentState, WriteRefusesValuesNoReaderWouldAcceptAndWritesNothing)
{
    for (std::size_t position = 0; position < sentinel.size(); ++position) {
        for (double bad : badValues) {
            Settings settings = sentinel;
            settings[position] = bad;
            ByteStream stream;
            EXPECT_FALSE(write(&stream, settings)) << "position " << position << " value " << bad;
            EXPECT_TRUE(stream.bytes().empty());
        }
    }
}

TEST(ComponentState, WriteFailsWhenTheStreamStopsAcceptingBytes)
{
    for (const Settings& settings : {defaultSettings, sentinel}) {
        const std::size_t size = written(settings).size();
        for (std::size_t capacity = 0; capacity < size; ++capacity) {
            LimitedStream stream(capacity);
            EXPECT_FALSE(write(&stream, settings)) << "capacity " << capacity;
        }
        LimitedStream roomy(size);
        EXPECT_TRUE(write(&roomy, settings));
        EXPECT_EQ(roomy.written, written(settings));
    }
}

// --- Component state: reading -------------------------------------------------------------------

TEST(ComponentState, RoundTripIsBitExact)
{
    const Settings cases[] = {
        defaultSettings,
        sentinel,
        {-0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, 0.5, 1.0},
        {5e-324, std::nextafter(1.0, 0.0), 0.1, 1.0 / 3.0, 2.2250738585072014e-308, 0.0, 1.0, 0.5, 0.5, 0.5, 0.0125,
         0.5},
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.4, 0},
    };
    for (const Settings& settings : cases) {
        ByteStream stream(written(settings));
        Settings loaded = sentinel;
        ASSERT_TRUE(read(&stream, loaded));
        expectSameBits(loaded, settings);
    }
}

TEST(ComponentState, OlderVersionsLoadWithLaterValuesAtTheirDefaults)
{
    struct OlderCase {
        std::string_view magic;
        std::size_t count;
    };
    for (const OlderCase& c : {OlderCase{"OLV1", 10}, OlderCase{"OLV2", 11}}) {
        Bytes bytes = componentStream(c.magic, sentinel, c.count);
        ByteStream stream(bytes);
        Settings loaded = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
        ASSERT_TRUE(read(&stream, loaded)) << c.magic;
        Settings expected = sentinel;
        for (std::size_t i = c.count; i < expected.size(); ++i)
            expected[i] = 0.0;
        expectSameBits(loaded, expected);
    }
}

TEST(ComponentState, BytesAfterTheLastValueAreIgnored)
{
    Bytes bytes = componentStream("OLV1", sentinel, 10);
    appendTag(bytes, "trailing garbage, even a second header: OLV3");
    appendDouble(bytes, nan);
    ByteStream stream(bytes);
    Settings loaded = sentinel;
    ASSERT_TRUE(read(&stream, loaded));
    EXPECT_EQ(loaded[kKeyLowCut], 0.0);
    EXPECT_EQ(loaded[kStyle], 0.0);
    EXPECT_EQ(loaded[kRange], sentinel[kRange]);
}

struct Rejected {
    std::string label;
    Bytes bytes;
};

void PrintTo(const Rejected& c, std::ostream* os)
{
    *os << c.label;
}

std::vector<Rejected> rejectedComponentStreams()
{
    std::vector<Rejected> cases;
    const auto add = [&](std::string label, Bytes bytes) { cases.push_back({std::move(label), std::move(bytes)}); };

    add("Empty", {});
    add("ThreeMagicBytes", {'O', 'L', 'V'});
    for (std::string_view magic : {"OLV1", "OLV2", "OLV3"}) {
        const std::size_t count = magic == "OLV1" ? 10 : magic == "OLV2" ? 11 : 12;
        const std::string name(magic);
        add(name + "MagicOnly", componentStream(magic, sentinel, 0));
        add(name + "OneValueShort", componentStream(magic, sentinel, count - 1));
        Bytes oneByteShort = componentStream(magic, sentinel, count);
        oneByteShort.pop_back();
        add(name + "OneByteShort", oneByteShort);
        for (std::size_t position = 0; position < count; ++position) {
            for (double bad : badValues) {
                Settings values = sentinel;
                values[position] = bad;
                add(name + "Bad" + std::to_string(position) + "_" + std::to_string(bad),
                    componentStream(magic, values, count));
            }
        }
    }
    // A later or unknown version, or the right letters in the wrong byte order.
    for (std::string_view magic : {"OLV4", "OLV0", "OLV9", "olv1", "1VLO", "OAB1", "OLVP", "OLV\0"}) {
        add("Magic_" + std::string(magic), componentStream(std::string_view(magic.data(), 4), sentinel, 12));
    }
    return cases;
}

class ComponentRejected : public ::testing::TestWithParam<Rejected>
{};

TEST_P(ComponentRejected, LeavesTheDestinationUntouched)
{
    ByteStream stream(GetParam().bytes);
    Settings destination = sentinel;
    EXPECT_FALSE(read(&stream, destination));
    expectSameBits(destination, sentinel);
}

INSTANTIATE_TEST_SUITE_P(Table, ComponentRejected, ::testing::ValuesIn(rejectedComponentStreams()));

TEST(ComponentState, ReadRefusesNullStream)
{
    Settings destination = sentinel;
    EXPECT_FALSE(read(nullptr, destination));
    expectSameBits(destination, sentinel);
}

TEST(ComponentState, ReadRefusesAStreamThatCannotBeRead)
{
    LimitedStream unreadable(1000);
    Settings destination = sentinel;
    EXPECT_FALSE(read(&unreadable, destination));
    expectSameBits(destination, sentinel);
}

// --- Controller state (A/B slots) ---------------------------------------------------------------

constexpr Settings slotA{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.0, 1.0, 0.25, 1.0};
constexpr Settings slotB{0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 1.0, 0.0, 0.0, 0.0};

Bytes writtenSlots(const Slots& slots)
{
    ByteStream stream;
    EXPECT_TRUE(writeSlots(&stream, slots));
    return stream.bytes();
}

struct SlotLayout {
    const char* label;
    Slots slots;
    std::uint32_t mask;
    std::vector<Settings> present;
    std::size_t size;
};

class SlotsLayout : public ::testing::TestWithParam<SlotLayout>
{};

TEST_P(SlotsLayout, WritesMaskThenPresentSlotsInOrder)
{
    const auto& c = GetParam();
    const Bytes bytes = writtenSlots(c.slots);
    EXPECT_EQ(bytes.size(), c.size);
    EXPECT_EQ(bytes, slotStream(c.mask, c.present));
}

TEST_P(SlotsLayout, ReadingReplacesBothSlots)
{
    const auto& c = GetParam();
    ByteStream stream(slotStream(c.mask, c.present));
    Slots slots{sentinel, sentinel};
    ASSERT_TRUE(readSlots(&stream, slots));
    for (std::size_t i = 0; i < slots.size(); ++i) {
        ASSERT_EQ(slots[i].has_value(), c.slots[i].has_value()) << "slot " << i;
        if (slots[i])
            expectSameBits(*slots[i], *c.slots[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SlotsLayout,
                         ::testing::Values(SlotLayout{"Empty", {}, 0, {}, 8},
                                           SlotLayout{"OnlyA", {slotA, std::nullopt}, 1, {slotA}, 104},
                                           SlotLayout{"OnlyB", {std::nullopt, slotB}, 2, {slotB}, 104},
                                           SlotLayout{"Both", {slotA, slotB}, 3, {slotA, slotB}, 200}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(SlotsState, EmptySlotsAreTheEightByteStream)
{
    const Bytes expected = {'O', 'A', 'B', '1', 0, 0, 0, 0};
    EXPECT_EQ(writtenSlots({}), expected);
}

TEST(SlotsState, RoundTripIsBitExact)
{
    const Settings odd{-0.0, 5e-324, std::nextafter(1.0, 0.0), 1.0 / 3.0, -0.0, 0.0, 1.0, 0.1, -0.0, 0.5, -0.0, -0.0};
    const Slots slots{odd, slotB};
    ByteStream stream(writtenSlots(slots));
    Slots loaded{};
    ASSERT_TRUE(readSlots(&stream, loaded));
    ASSERT_TRUE(loaded[0] && loaded[1]);
    expectSameBits(*loaded[0], odd);
    expectSameBits(*loaded[1], slotB);
}

TEST(SlotsState, TrailingBytesAreIgnored)
{
    Bytes bytes = slotStream(2, {slotB});
    appendDoubles(bytes, slotA, 12);
    ByteStream stream(bytes);
    Slots slots{sentinel, sentinel};
    ASSERT_TRUE(readSlots(&stream, slots));
    EXPECT_FALSE(slots[0].has_value());
    ASSERT_TRUE(slots[1].has_value());
    expectSameBits(*slots[1], slotB);
}

std::vector<Rejected> rejectedSlotStreams()
{
    std::vector<Rejected> cases;
    const auto add = [&](std::string label, Bytes bytes) { cases.push_back({std::move(label), std::move(bytes)}); };

    const Bytes full = slotStream(3, {slotA, slotB});
    for (std::size_t length : {0, 3, 4, 7})
        add("HeaderCut" + std::to_string(length), Bytes(full.begin(), full.begin() + length));
    for (std::size_t length : {8, 9, 103, 104, 199})
        add("BothCut" + std::to_string(length), Bytes(full.begin(), full.begin() + length));
    Bytes onlyA = slotStream(1, {slotA});
    onlyA.pop_back();
    add("OnlyAOneByteShort", onlyA);
    add("OnlyBMissing", slotStream(2, {}));

    for (std::uint32_t mask : {4u, 5u, 7u, 8u, 0x100u, 0x80000000u, 0xFFFFFFFFu})
        add("Mask" + std::to_string(mask) + "WithTwoValidSlots", slotStream(mask, {slotA, slotB}));

    for (std::string_view magic : {"OAB2", "OAB0", "oab1", "1BAO", "OLV3", "OLVP"}) {
        Bytes bytes = slotStream(3, {slotA, slotB});
        std::copy(magic.begin(), magic.end(), bytes.begin());
        add("Magic_" + std::string(magic), bytes);
    }

    for (std::size_t position = 0; position < parameterCount; ++position) {
        for (double bad : badValues) {
            Settings values = slotA;
            values[position] = bad;
            const std::string suffix = std::to_string(position) + "_" + std::to_string(bad);
            add("BadInA" + suffix, slotStream(3, {values, slotB}));
            add("BadInB" + suffix, slotStream(3, {slotA, values}));
            add("BadInOnlyB" + suffix, slotStream(2, {values}));
        }
    }
    return cases;
}

class SlotsRejected : public ::testing::TestWithParam<Rejected>
{};

TEST_P(SlotsRejected, LeavesBothSlotsUntouched)
{
    for (const Slots& before : {Slots{sentinel, std::nullopt}, Slots{std::nullopt, sentinel}, Slots{}}) {
        ByteStream stream(GetParam().bytes);
        Slots slots = before;
        EXPECT_FALSE(readSlots(&stream, slots));
        for (std::size_t i = 0; i < slots.size(); ++i) {
            ASSERT_EQ(slots[i].has_value(), before[i].has_value()) << "slot " << i;
            if (slots[i])
                expectSameBits(*slots[i], *before[i]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SlotsRejected, ::testing::ValuesIn(rejectedSlotStreams()));

TEST(SlotsState, NullStreamsAreRefused)
{
    Slots slots{sentinel, std::nullopt};
    EXPECT_FALSE(readSlots(nullptr, slots));
    EXPECT_TRUE(slots[0].has_value());
    EXPECT_FALSE(writeSlots(nullptr, slots));
}

TEST(SlotsState, WriteRefusesSlotValuesNoReaderWouldAcceptAndWritesNothing)
{
    for (std::size_t slot = 0; slot < 2; ++slot) {
        for (double bad : badValues) {
            Settings values = slotA;
            values[kKnee] = bad;
            Slots slots{slotA, slotB};
            slots[slot] = values;
            ByteStream stream;
            EXPECT_FALSE(writeSlots(&stream, slots)) << "slot " << slot << " value " << bad;
            EXPECT_TRUE(stream.bytes().empty());
        }
    }
}

TEST(SlotsState, WriteFailsWhenTheStreamStopsAcceptingBytes)
{
    for (const Slots& slots : {Slots{}, Slots{slotA, std::nullopt}, Slots{slotA, slotB}}) {
        const std::size_t size = writtenSlots(slots).size();
        for (std::size_t capacity = 0; capacity < size; ++capacity) {
            LimitedStream stream(capacity);
            EXPECT_FALSE(writeSlots(&stream, slots)) << "capacity " << capacity << " of " << size;
        }
    }
}

} // namespace
} // namespace olventra::vst3
