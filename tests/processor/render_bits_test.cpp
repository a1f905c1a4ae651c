// The same output bits on every platform: the golden program (plain arithmetic, so the same input
// everywhere) rendered through process() at every factory preset, in both sample sizes, hashes to
// the values recorded on Linux. With OLVENTRA_RENDER_OUT set, the rendered samples are also
// written there as raw little-endian doubles, for scripts/compare-renders.
#include "processor_harness.h"

#include "engine/golden_program.h"
#include "presets/factory_presets.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace olventra::test {
namespace {

// FNV-1a over every output sample's bits.
class BitHash
{
public:
    void add(std::uint64_t word)
    {
        for (int i = 0; i < 8; ++i) {
            value_ ^= (word >> (8 * i)) & 0xFF;
            value_ *= 0x100000001b3ull;
        }
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xcbf29ce484222325ull;
};

template <typename Sample>
std::optional<Signal> renderPreset(const Settings& settings, const Signal& input, const Signal& key)
{
    ProcessorHarness h;
    if (!h.start(48000.0, sizeof(Sample) == 4 ? kSample32 : kSample64) || h.setState(settings) != kResultOk)
        return std::nullopt;
    return h.template render<Sample>(input, 512, {}, 2, &key);
}

// Recorded from the Linux build; index: preset id, then 32-bit and 64-bit samples.
constexpr std::uint64_t recorded[presets::factoryPresetCount][2] = {
    {0x14e819a003b0881d, 0xaf786b5be965a930}, {0x85d2a3e75d642c18, 0x6df28cd644e662a1},
    {0xffaa09474e57f643, 0xb187ce64b819cc7f}, {0x076331a1389a854e, 0xac346d1a52b47a56},
    {0xe6eafb0dad8f100a, 0x351d0200874b53d9}, {0x42c00c708ef9aac8, 0x68ed7ae5a8455148},
    {0xf219b67bb84a5db2, 0x0447b49bf2456ed8}, {0xc748eeaa2cede492, 0xf5d87c3e6e88ea34},
    {0x723a2e6897f2421d, 0x3d3f537bb2211991}, {0x5f10969ce530ee1f, 0xd753d347ff981de8},
    {0x5047e8a632ada48a, 0x245b9a5bc867ff6f}, {0x79ed7b7b47180da4, 0xd57a8e8c52aab97b},
    {0x610d594ea7332ebb, 0x1319222f338578bf}, {0x44062c60ea281687, 0x22d254e861b1e9d6},
    {0x14e819a003b0881d, 0xaf786b5be965a930}, {0x777560ab9e9d2b50, 0xcb19c57a0bae90b6},
    {0x1823632507e91fbc, 0x67a32f3729849547},
};

TEST(RenderBits, EveryPresetRendersTheRecordedBits)
{
    const golden::Program program = golden::makeProgram(48000.0, 24000);
    Signal input{std::vector<double>(program.input.size()), std::vector<double>(program.input.size())};
    Signal key = input;
    for (std::size_t i = 0; i < program.input.size(); ++i) {
        input.left[i] = program.input[i].left;
        input.right[i] = program.input[i].right;
        key.left[i] = program.key[i].present ? program.key[i].left : 0.0;
        key.right[i] = program.key[i].present ? program.key[i].right : 0.0;
    }
    std::ofstream raw;
    if (const char* out = std::getenv("OLVENTRA_RENDER_OUT"))
        raw.open(out, std::ios::binary | std::ios::trunc);

    for (std::size_t id = 0; id < presets::factoryPresetCount; ++id) {
        for (int wide = 0; wide < 2; ++wide) {
            const Settings& settings = presets::factoryPresets[id].values;
            const auto out =
                wide ? renderPreset<double>(settings, input, key) : renderPreset<float>(settings, input, key);
            ASSERT_TRUE(out) << "preset " << id;
            BitHash hash;
            for (std::size_t i = 0; i < out->size(); ++i) {
                for (double sample : {out->left[i], out->right[i]}) {
                    hash.add(std::bit_cast<std::uint64_t>(sample));
                    if (raw.is_open()) {
                        const auto bits = std::bit_cast<std::uint64_t>(sample);
                        for (int b = 0; b < 8; ++b)
                            raw.put(static_cast<char>((bits >> (8 * b)) & 0xFF));
                    }
                }
            }
            char text[20];
            std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(hash.value()));
            EXPECT_EQ(hash.value(), recorded[id][wide])
                << "preset " << id << (wide ? " 64-bit" : " 32-bit") << ": " << text;
        }
    }
    EXPECT_TRUE(!raw.is_open() || raw.good());
}

} // namespace
} // namespace olventra::test
