#pragma once

#if defined(_WIN32)
#include "host/win32/wav_format.h"
#else
#include <sndfile.h>
#endif

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace olventra::host {

#if !defined(_WIN32)
using AudioFormat = SF_INFO;
#endif

// Samples cross these classes as doubles in [-1, 1) full scale, one vector per channel.
// Integer formats go through libsndfile's 32-bit integer interface scaled by 2^-31, which is exact
// both ways for every integer width up to 24 bits (an untouched sample is written back bit for
// bit); floating-point formats go through doubles unchanged. Windows has no libsndfile: there these
// classes read and write floating-point WAV files (32 or 64 bits) themselves.

// A mono or stereo audio file at 8 to 384 kHz, read block by block.
class AudioFileReader
{
public:
    // Throws ToolError: missing, unreadable or not audio, more than two channels, rate out of range.
    explicit AudioFileReader(const std::filesystem::path& path);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    const AudioFormat& info() const { return info_; }
    int channels() const { return info_.channels; }
    int sampleRate() const { return info_.samplerate; }
    std::int64_t frames() const { return info_.frames; }
    // The frames the file's header claims; more than frames() when the file was cut off.
    std::int64_t claimedFrames() const { return claimedFrames_; }
    // Frames handed out by read() so far.
    std::int64_t framesRead() const { return framesRead_; }
    const std::filesystem::path& path() const { return path_; }

    // Reads up to `count` frames into channels[c][0..); returns how many it read (0 at the end).
    // Throws ToolError when the file fails mid-way.
    std::int64_t read(std::vector<std::vector<double>>& channels, std::int64_t count);

private:
    std::filesystem::path path_;
    AudioFormat info_{};
#if defined(_WIN32)
    std::ifstream file_;
    std::vector<unsigned char> bytes_;
#else
    SNDFILE* file_ = nullptr;
    std::vector<int> integers_;
#endif
    bool floating_ = false;
    std::int64_t claimedFrames_ = 0;
    std::int64_t framesRead_ = 0;
    std::vector<double> interleaved_;
};

// Writes a file in a given format to a temporary file next to the destination; commit() renames
// it into place. Destroyed without commit, it removes the temporary file, so the destination is
// either the complete result or untouched.
class AudioFileWriter
{
public:
    // Throws ToolError when the format cannot be written, the folder is not writable, or the
    // destination exists and is not a regular file (a device, a FIFO, a symbolic link).
    AudioFileWriter(const std::filesystem::path& destination, const AudioFormat& format);
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // Writes `count` frames of channels[c][0..). Integer formats are clipped to full scale.
    void write(const std::vector<std::vector<double>>& channels, std::int64_t count);
    void commit();

    // Samples clipped at full scale so far (integer formats only).
    std::int64_t clippedSamples() const { return clipped_; }
    bool floatingPoint() const { return floating_; }

    const std::filesystem::path& temporaryPath() const { return temporary_; }

private:
    void discard();

    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    AudioFormat info_{};
#if defined(_WIN32)
    std::ofstream file_;
    std::int64_t framesWritten_ = 0;
    std::vector<unsigned char> bytes_;
#else
    SNDFILE* file_ = nullptr;
    std::vector<int> integers_;
    std::vector<double> interleaved_;
#endif
    bool floating_ = false;
    bool committed_ = false;
    std::int64_t clipped_ = 0;
};

// "a FIFO", "a character device", ... for messages.
std::string describeFileType(std::filesystem::file_type type);

// True for the float and double sample formats (no integer scaling, no clipping).
bool isFloatingPoint(int format);

} // namespace olventra::host
