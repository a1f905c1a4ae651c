// Floating-point WAV files without libsndfile, which Windows builds lack: the samples are stored
// as they are, so a render's output bytes are those of a Linux build that wrote the same samples.
#include "host/audio_file.h"

#include "host/text.h"
#include "host/tool_error.h"

#include "params/sample_rate_limits.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

namespace olventra::host {

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t formatIeeeFloat = 3;
constexpr std::uint16_t formatExtensible = 0xFFFE;
constexpr std::size_t headerBytes = 12 + 8 + 16 + 8; // RIFF, "fmt " of 16 bytes, "data"

std::uint32_t little32(const unsigned char* bytes)
{
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::uint16_t little16(const unsigned char* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

void putLittle(unsigned char* at, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool readExactly(std::ifstream& file, unsigned char* into, std::size_t count)
{
    file.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
    return file.gcount() == static_cast<std::streamsize>(count);
}

// The header of a WAV file with `frames` frames of `format`.
std::array<unsigned char, headerBytes> waveHeader(const AudioFormat& format, std::int64_t frames)
{
    const auto blockAlign = static_cast<std::uint64_t>(format.channels) * static_cast<std::uint64_t>(format.format / 8);
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(frames) * blockAlign;
    std::array<unsigned char, headerBytes> header{};
    std::memcpy(header.data(), "RIFF", 4);
    putLittle(header.data() + 4, headerBytes - 8 + dataBytes, 4);
    std::memcpy(header.data() + 8, "WAVEfmt ", 8);
    putLittle(header.data() + 16, 16, 4);
    putLittle(header.data() + 20, formatIeeeFloat, 2);
    putLittle(header.data() + 22, static_cast<std::uint64_t>(format.channels), 2);
    putLittle(header.data() + 24, static_cast<std::uint64_t>(format.samplerate), 4);
    putLittle(header.data() + 28, static_cast<std::uint64_t>(format.samplerate) * blockAlign, 4);
    putLittle(header.data() + 32, blockAlign, 2);
    putLittle(header.data() + 34, static_cast<std::uint64_t>(format.format), 2);
    std::memcpy(header.data() + 36, "data", 4);
    putLittle(header.data() + 40, dataBytes, 4);
    return header;
}

} // namespace

std::string describeFileType(fs::file_type type)
{
    switch (type) {
    case fs::file_type::regular:
        return "a regular file";
    case fs::file_type::directory:
        return "a folder";
    case fs::file_type::symlink:
        return "a symbolic link";
    default:
        return "an unknown kind of file";
    }
}

bool isFloatingPoint(int format)
{
    return format == 32 || format == 64;
}

AudioFileReader::AudioFileReader(const fs::path& path) : path_(path)
{
    std::error_code error;
    if (!fs::exists(path, error))
        throw ToolError("file not found: " + path.string());
    if (!fs::is_regular_file(path, error))
        throw ToolError("not a file: " + path.string());
    const std::uintmax_t size = fs::file_size(path, error);
    file_.open(path, std::ios::binary);
    if (error || !file_)
        throw ToolError("cannot open " + path.string());
    const auto notAudio = [&](const std::string& why) {
        return ToolError("cannot read " + path.string() + " as audio: " + why);
    };

    unsigned char riff[12];
    if (!readExactly(file_, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        throw notAudio("not a WAV file");
    bool haveFormat = false;
    std::uint16_t blockAlign = 0;
    std::uintmax_t at = sizeof riff;
    for (;;) {
        unsigned char chunk[8];
        if (!readExactly(file_, chunk, sizeof chunk))
            throw notAudio(haveFormat ? "no data chunk" : "no format chunk");
        at += sizeof chunk;
        const std::uint32_t length = little32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char fmt[40] = {};
            if (length < 16 || length > sizeof fmt || !readExactly(file_, fmt, length))
                throw notAudio("malformed format chunk");
            std::uint16_t tag = little16(fmt);
            if (tag == formatExtensible && length >= 26)
                tag = little16(fmt + 24); // the sub-format GUID starts with the format tag
            info_.channels = little16(fmt + 2);
            info_.samplerate = static_cast<int>(std::min<std::uint32_t>(
                little32(fmt + 4), static_cast<std::uint32_t>(std::numeric_limits<int>::max())));
            blockAlign = little16(fmt + 12);
            info_.format = little16(fmt + 14);
            if (tag != formatIeeeFloat || !isFloatingPoint(info_.format))
                throw ToolError(path.string() +
                                " is not a floating-point WAV file; the Windows build reads and writes 32- and "
                                "64-bit float WAV files only");
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                throw notAudio("data before the format chunk");
            break;
        } else {
            file_.seekg(length + (length & 1u), std::ios::cur);
        }
        at += length + (length & 1u);
        if (!file_)
            throw notAudio("cut short in its header");
    }
    if (info_.channels < 1 || info_.channels > 2)
        throw ToolError(path.string() + " has " + std::to_string(info_.channels) +
                        " channels; only mono and stereo files are supported");
    if (blockAlign != info_.channels * info_.format / 8)
        throw notAudio("inconsistent block size");
    if (info_.samplerate < lowestSampleRate || info_.samplerate > highestSampleRate)
        throw ToolError("sample rate " + std::to_string(info_.samplerate) + " Hz of " + path.string() + " is outside " +
                        formatNumber(lowestSampleRate) + " to " + formatNumber(highestSampleRate) + " Hz");
    // The data chunk's length as the header states it (at - 4: where it was read).
    file_.seekg(static_cast<std::streamoff>(at - 4));
    unsigned char length[4];
    readExactly(file_, length, sizeof length);
    const std::uintmax_t held = size > at ? size - at : 0;
    claimedFrames_ = little32(length) / blockAlign;
    info_.frames = static_cast<std::int64_t>(std::min<std::uintmax_t>(little32(length), held) / blockAlign);
    floating_ = true;
}

AudioFileReader::~AudioFileReader() = default;

std::int64_t AudioFileReader::read(std::vector<std::vector<double>>& channels, std::int64_t count)
{
    const auto frames = static_cast<std::size_t>(
        std::clamp<std::int64_t>(count, 0, std::max<std::int64_t>(info_.frames - framesRead_, 0)));
    const auto width = static_cast<std::size_t>(info_.channels);
    const auto sampleBytes = static_cast<std::size_t>(info_.format / 8);
    channels.resize(width);
    for (auto& channel : channels) {
        if (channel.size() < frames)
            channel.resize(frames);
    }
    bytes_.resize(frames * width * sampleBytes);
    if (!readExactly(file_, bytes_.data(), bytes_.size()))
        throw ToolError("cannot read " + path_.string());
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < width; ++c) {
            const unsigned char* sample = bytes_.data() + (f * width + c) * sampleBytes;
            std::uint64_t bits = 0;
            for (std::size_t b = 0; b < sampleBytes; ++b)
                bits |= static_cast<std::uint64_t>(sample[b]) << (8 * b);
            channels[c][f] =
                sampleBytes == 8 ? std::bit_cast<double>(bits) : std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        }
    }
    framesRead_ += static_cast<std::int64_t>(frames);
    return static_cast<std::int64_t>(frames);
}

AudioFileWriter::AudioFileWriter(const fs::path& destination, const AudioFormat& format) : destination_(destination)
{
    info_ = format;
    info_.frames = 0;
    if (!isFloatingPoint(info_.format) || info_.channels < 1 || info_.channels > 2)
        throw ToolError("cannot write audio in the format of the input");
    floating_ = true;
    fs::path folder = destination.parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw ToolError("output folder not found: " + folder.string());
    if (fs::is_directory(destination, error))
        throw ToolError("output is a folder: " + destination.string());
    const fs::file_status existing = fs::symlink_status(destination, error);
    if (fs::exists(existing) && !fs::is_regular_file(existing))
        throw ToolError("output " + destination.string() + " exists and is not a regular file (" +
                        describeFileType(existing.type()) + "); name a new or a regular file");

    // Beside the destination, so that the final move stays on one volume; created exclusively.
    const std::wstring name = L"." + destination.filename().wstring() + L".tmp-" +
                              std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount64());
    temporary_ = folder / name;
    const HANDLE created =
        ::CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
        temporary_.clear();
        throw ToolError("cannot create a file in " + folder.string());
    }
    ::CloseHandle(created);
    file_.open(temporary_, std::ios::binary | std::ios::trunc);
    const auto header = waveHeader(info_, 0);
    file_.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    if (!file_) {
        discard();
        throw ToolError("cannot write " + destination.string());
    }
}

AudioFileWriter::~AudioFileWriter()
{
    if (!committed_)
        discard();
}

void AudioFileWriter::discard()
{
    if (file_.is_open())
        file_.close();
    if (!temporary_.empty()) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
        temporary_.clear();
    }
}

void AudioFileWriter::write(const std::vector<std::vector<double>>& channels, std::int64_t count)
{
    const auto frames = static_cast<std::size_t>(std::max<std::int64_t>(count, 0));
    const auto width = static_cast<std::size_t>(info_.channels);
    const auto sampleBytes = static_cast<std::size_t>(info_.format / 8);
    bytes_.resize(frames * width * sampleBytes);
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < width; ++c) {
            const double sample = channels[c][f];
            const std::uint64_t bits = sampleBytes == 8 ? std::bit_cast<std::uint64_t>(sample)
                                                        : std::bit_cast<std::uint32_t>(static_cast<float>(sample));
            putLittle(bytes_.data() + (f * width + c) * sampleBytes, bits, static_cast<int>(sampleBytes));
        }
    }
    // The header's 32-bit lengths bound the file.
    const std::uint64_t dataBytes =
        static_cast<std::uint64_t>(framesWritten_ + static_cast<std::int64_t>(frames)) * width * sampleBytes;
    if (dataBytes > 0xFFFFFFFFull - headerBytes)
        throw ToolError("cannot write " + destination_.string() + ": the result would exceed 4 GB");
    file_.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    if (!file_)
        throw ToolError("cannot write " + destination_.string());
    framesWritten_ += static_cast<std::int64_t>(frames);
}

void AudioFileWriter::commit()
{
    const auto header = waveHeader(info_, framesWritten_);
    file_.seekp(0);
    file_.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    file_.close();
    if (!file_)
        throw ToolError("cannot finish " + destination_.string());
    if (!::MoveFileExW(temporary_.c_str(), destination_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw ToolError("cannot move the result to " + destination_.string());
    temporary_.clear();
    committed_ = true;
}

} // namespace olventra::host
