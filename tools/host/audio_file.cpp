#include "host/audio_file.h"

#include "host/text.h"
#include "host/tool_error.h"

#include "params/sample_rate_limits.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace olventra::host {

namespace fs = std::filesystem;

namespace {

constexpr double integerScale = 2147483648.0; // 2^31

// Full scale is clipped; `clipped` counts the samples that were.
int toInteger(double sample, std::int64_t& clipped)
{
    const double scaled = std::nearbyint(sample * integerScale);
    if (!(scaled < integerScale)) {
        if (scaled != scaled)
            return 0;
        ++clipped;
        return 2147483647;
    }
    if (scaled < -integerScale) {
        ++clipped;
        return -2147483647 - 1;
    }
    return static_cast<int>(scaled);
}

// Bytes of one sample of a PCM or floating-point subtype; 0 for compressed formats.
int sampleBytes(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// libsndfile shortens the length of a cut-off file to what it holds and says so only in its
// log, as "data : 192000 (should be 95978)" (WAV) or "SSND : ... (should be ...)" (AIFF).
// Returns the frames the header claimed, or -1 when the log names no shortfall.
std::int64_t claimedFramesOf(SNDFILE* file, const SF_INFO& info)
{
    const int bytes = sampleBytes(info.format);
    if (bytes == 0)
        return -1;
    char log[8192] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    for (const char* chunk : {"\ndata : ", "\nSSND : "}) {
        const char* at = std::strstr(log, chunk);
        if (at == nullptr)
            continue;
        char* end = nullptr;
        const long long claimed = std::strtoll(at + std::strlen(chunk), &end, 10);
        if (end == nullptr || std::strncmp(end, " (should be ", 12) != 0 || claimed <= 0)
            continue;
        return claimed / (static_cast<long long>(bytes) * info.channels);
    }
    return -1;
}

// An interrupted render (Ctrl-C, kill) must not leave its temporary file behind. The handler
// may only use async-signal-safe calls, so the path waits in a fixed buffer.
char pendingTemporary[4096] = {};

extern "C" void removePendingAndExit(int signal)
{
    if (pendingTemporary[0] != 0)
        unlink(pendingTemporary);
    _exit(128 + signal);
}

void watchTemporary(const fs::path& path)
{
    const std::string text = path.string();
    if (text.size() >= sizeof pendingTemporary)
        return;
    std::memcpy(pendingTemporary, text.c_str(), text.size() + 1);
    struct sigaction action {};
    action.sa_handler = &removePendingAndExit;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller chose to ignore (nohup, a background job) stays ignored.
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

void forgetTemporary()
{
    pendingTemporary[0] = 0;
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
    case fs::file_type::block:
        return "a block device";
    case fs::file_type::character:
        return "a character device";
    case fs::file_type::fifo:
        return "a FIFO";
    case fs::file_type::socket:
        return "a socket";
    default:
        return "an unknown kind of file";
    }
}

bool isFloatingPoint(int format)
{
    const int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

AudioFileReader::AudioFileReader(const fs::path& path) : path_(path)
{
    std::error_code error;
    if (!fs::exists(path, error))
        throw ToolError("file not found: " + path.string());
    if (!fs::is_regular_file(path, error))
        throw ToolError("not a file: " + path.string());
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (file_ == nullptr)
        throw ToolError("cannot read " + path.string() + " as audio: " + sf_strerror(nullptr));
    if (info_.channels < 1 || info_.channels > 2) {
        const int channels = info_.channels;
        sf_close(file_);
        throw ToolError(path.string() + " has " + std::to_string(channels) +
                        " channels; only mono and stereo files are supported");
    }
    if (info_.samplerate < lowestSampleRate || info_.samplerate > highestSampleRate) {
        const int rate = info_.samplerate;
        sf_close(file_);
        throw ToolError("sample rate " + std::to_string(rate) + " Hz of " + path.string() + " is outside " +
                        formatNumber(lowestSampleRate) + " to " + formatNumber(highestSampleRate) + " Hz");
    }
    floating_ = isFloatingPoint(info_.format);
    claimedFrames_ = std::max<std::int64_t>(claimedFramesOf(file_, info_), info_.frames);
}

AudioFileReader::~AudioFileReader()
{
    sf_close(file_);
}

std::int64_t AudioFileReader::read(std::vector<std::vector<double>>& channels, std::int64_t count)
{
    const auto frames = static_cast<std::size_t>(std::max<std::int64_t>(count, 0));
    const auto width = static_cast<std::size_t>(info_.channels);
    channels.resize(width);
    for (auto& channel : channels) {
        if (channel.size() < frames)
            channel.resize(frames);
    }
    sf_count_t got = 0;
    if (floating_) {
        interleaved_.resize(frames * width);
        got = sf_readf_double(file_, interleaved_.data(), static_cast<sf_count_t>(frames));
        for (sf_count_t f = 0; f < got; ++f)
            for (std::size_t c = 0; c < width; ++c)
                channels[c][static_cast<std::size_t>(f)] = interleaved_[static_cast<std::size_t>(f) * width + c];
    } else {
        integers_.resize(frames * width);
        got = sf_readf_int(file_, integers_.data(), static_cast<sf_count_t>(frames));
        for (sf_count_t f = 0; f < got; ++f)
            for (std::size_t c = 0; c < width; ++c)
                channels[c][static_cast<std::size_t>(f)] =
                    integers_[static_cast<std::size_t>(f) * width + c] / integerScale;
    }
    if (got < static_cast<sf_count_t>(frames) && sf_error(file_) != SF_ERR_NO_ERROR)
        throw ToolError("cannot read " + path_.string() + ": " + sf_strerror(file_));
    framesRead_ += got;
    return got;
}

AudioFileWriter::AudioFileWriter(const fs::path& destination, const SF_INFO& format) : destination_(destination)
{
    info_.samplerate = format.samplerate;
    info_.channels = format.channels;
    info_.format = format.format;
    if (!sf_format_check(&info_))
        throw ToolError("cannot write audio in the format of the input (format 0x" + [&] {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%X", info_.format);
            return std::string(hex);
        }() + ")");
    floating_ = isFloatingPoint(info_.format);

    // "-" means standard output to many tools; a file of that name would surprise.
    if (destination == "-")
        throw ToolError("output \"-\" would be a file named \"-\" (audio is written to files only); write ./- "
                        "if that name is meant");
    fs::path folder = destination.parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw ToolError("output folder not found: " + folder.string());
    if (fs::is_directory(destination, error))
        throw ToolError("output is a folder: " + destination.string());
    // The result is renamed over the destination, which would replace a device, a FIFO or a
    // symbolic link by a plain file; only a regular file (or nothing) may be replaced.
    const fs::file_status existing = fs::symlink_status(destination, error);
    if (fs::exists(existing) && !fs::is_regular_file(existing))
        throw ToolError("output " + destination.string() + " exists and is not a regular file (" +
                        describeFileType(existing.type()) + "); name a new or a regular file");

    // Hidden, next to the destination, so that the final rename stays within one file system.
    std::string hiddenName(1, '.');
    hiddenName.append(destination.filename().string()).append(".XXXXXX");
    std::string pattern = (folder / hiddenName).string();
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0)
        throw ToolError("cannot create a file in " + folder.string());
    temporary_ = pattern;
    watchTemporary(temporary_);
    // mkstemp makes the file private; the result gets the permissions of any new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);

    file_ = sf_open_fd(descriptor, SFM_WRITE, &info_, SF_TRUE);
    if (file_ == nullptr) {
        const std::string reason = sf_strerror(nullptr);
        close(descriptor);
        discard();
        throw ToolError("cannot write " + destination.string() + ": " + reason);
    }
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AudioFileWriter::~AudioFileWriter()
{
    if (!committed_)
        discard();
}

void AudioFileWriter::discard()
{
    if (file_ != nullptr) {
        sf_close(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
        forgetTemporary();
    }
}

void AudioFileWriter::write(const std::vector<std::vector<double>>& channels, std::int64_t count)
{
    const auto frames = static_cast<std::size_t>(std::max<std::int64_t>(count, 0));
    const auto width = static_cast<std::size_t>(info_.channels);
    sf_count_t written = 0;
    if (floating_) {
        interleaved_.resize(frames * width);
        for (std::size_t f = 0; f < frames; ++f)
            for (std::size_t c = 0; c < width; ++c)
                interleaved_[f * width + c] = channels[c][f];
        written = sf_writef_double(file_, interleaved_.data(), static_cast<sf_count_t>(frames));
    } else {
        integers_.resize(frames * width);
        for (std::size_t f = 0; f < frames; ++f)
            for (std::size_t c = 0; c < width; ++c)
                integers_[f * width + c] = toInteger(channels[c][f], clipped_);
        written = sf_writef_int(file_, integers_.data(), static_cast<sf_count_t>(frames));
    }
    if (written != static_cast<sf_count_t>(frames))
        throw ToolError("cannot write " + destination_.string() + ": " + sf_strerror(file_));
}

void AudioFileWriter::commit()
{
    sf_write_sync(file_);
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (closed != 0)
        throw ToolError("cannot finish " + destination_.string() + ": " + sf_error_number(closed));
    std::error_code error;
    fs::rename(temporary_, destination_, error);
    if (error)
        throw ToolError("cannot move the result to " + destination_.string() + ": " + error.message());
    forgetTemporary();
    committed_ = true;
}

} // namespace olventra::host
