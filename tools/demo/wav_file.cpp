#include "demo/wav_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace olventra::demo {

namespace {

void put16(std::vector<unsigned char>& out, std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v & 0xff));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>((v >> shift) & 0xff));
}

void putTag(std::vector<unsigned char>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

void putFloat(std::vector<unsigned char>& out, float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    put32(out, bits);
}

} // namespace

bool writeFloatWav(const std::string& path, const std::vector<Stereo>& frames, unsigned sampleRate) {
    constexpr std::uint16_t kChannels = 2;
    constexpr std::uint16_t kBytesPerSample = 4;
    constexpr std::uint16_t kFloatFormat = 3;
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(frames.size()) * kChannels * kBytesPerSample;
    // RIFF sizes are 32-bit: header (4) + fmt chunk (26) + fact chunk (12) + data chunk header (8).
    if (dataBytes > std::numeric_limits<std::uint32_t>::max() - 50u)
        return false;

    std::vector<unsigned char> bytes;
    bytes.reserve(58 + dataBytes);
    putTag(bytes, "RIFF");
    put32(bytes, static_cast<std::uint32_t>(50 + dataBytes));
    putTag(bytes, "WAVE");
    putTag(bytes, "fmt ");
    put32(bytes, 18);
    put16(bytes, kFloatFormat);
    put16(bytes, kChannels);
    put32(bytes, sampleRate);
    put32(bytes, sampleRate * kChannels * kBytesPerSample);
    put16(bytes, kChannels * kBytesPerSample);
    put16(bytes, kBytesPerSample * 8);
    put16(bytes, 0); // no extension
    putTag(bytes, "fact");
    put32(bytes, 4);
    put32(bytes, static_cast<std::uint32_t>(frames.size()));
    putTag(bytes, "data");
    put32(bytes, static_cast<std::uint32_t>(dataBytes));
    for (const Stereo& frame : frames) {
        putFloat(bytes, static_cast<float>(frame.left));
        putFloat(bytes, static_cast<float>(frame.right));
    }

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

} // namespace olventra::demo
