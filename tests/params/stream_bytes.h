#pragma once

// Helpers for tests that build and inspect state streams byte by byte, independently of the
// SDK's streamer.

#include "params/settings.h"

#include "public.sdk/source/common/memorystream.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

namespace olventra::testing {

using Bytes = std::vector<unsigned char>;

inline void appendTag(Bytes& bytes, std::string_view tag)
{
    bytes.insert(bytes.end(), tag.begin(), tag.end());
}

inline void appendUint32(Bytes& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

inline void appendDouble(Bytes& bytes, double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

template <class Values>
void appendDoubles(Bytes& bytes, const Values& values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        appendDouble(bytes, values[i]);
}

// A component state stream: the four-byte magic, then the first `count` values.
inline Bytes componentStream(std::string_view magic, const Settings& values, std::size_t count)
{
    Bytes bytes;
    appendTag(bytes, magic);
    appendDoubles(bytes, values, count);
    return bytes;
}

// A controller state stream: "OAB1", the slot mask, then the slots given, twelve doubles each.
inline Bytes slotStream(std::uint32_t mask, const std::vector<Settings>& present)
{
    Bytes bytes;
    appendTag(bytes, "OAB1");
    appendUint32(bytes, mask);
    for (const Settings& s : present)
        appendDoubles(bytes, s, s.size());
    return bytes;
}

// A readable stream positioned at its start.
class ByteStream : public Steinberg::MemoryStream
{
public:
    explicit ByteStream(const Bytes& bytes = {})
    {
        if (!bytes.empty())
            write(const_cast<unsigned char*>(bytes.data()), static_cast<Steinberg::int32>(bytes.size()), nullptr);
        seek(0, kIBSeekSet, nullptr);
    }

    Bytes bytes() const
    {
        const auto* data = reinterpret_cast<const unsigned char*>(getData());
        return data ? Bytes(data, data + getSize()) : Bytes{};
    }
};

// A stream that accepts `capacity` bytes and then refuses, as a full disk or a host's fixed
// buffer would. Reads always fail.
class LimitedStream : public Steinberg::IBStream
{
public:
    explicit LimitedStream(std::size_t capacity) : capacity_(capacity) {}

    Steinberg::tresult PLUGIN_API read(void*, Steinberg::int32, Steinberg::int32* numBytesRead) override
    {
        if (numBytesRead)
            *numBytesRead = 0;
        return Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override
    {
        const std::size_t room = capacity_ - written.size();
        const std::size_t taken = numBytes < 0 ? 0 : std::min<std::size_t>(room, static_cast<std::size_t>(numBytes));
        const auto* data = static_cast<const unsigned char*>(buffer);
        written.insert(written.end(), data, data + taken);
        if (numBytesWritten)
            *numBytesWritten = static_cast<Steinberg::int32>(taken);
        return taken == static_cast<std::size_t>(numBytes) ? Steinberg::kResultOk : Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API seek(Steinberg::int64, Steinberg::int32, Steinberg::int64*) override
    {
        return Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override
    {
        if (pos)
            *pos = static_cast<Steinberg::int64>(written.size());
        return Steinberg::kResultOk;
    }

    // Lives on the test's stack; reference counting is not needed.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Bytes written;

private:
    std::size_t capacity_;
};

} // namespace olventra::testing
