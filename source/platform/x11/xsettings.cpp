/*
 * Looks up one integer setting in the raw bytes of an XSETTINGS property. A bounds-checked cursor
 * walks the settings in order, and since each one's length depends on its contents, unwanted
 * fields must be consumed too to reach the next setting. Data that ends before a match, an unknown
 * type, a missing name or a match of another type all give an empty result.
 */
#include "platform/x11/xsettings.h"

namespace olventra::platform {
namespace {

// The property's layout: byte order (0 little, 1 big), 3 unused bytes, serial, setting count,
// then per setting: type (0 integer, 1 string, 2 colour), 1 unused byte, name length (16 bits),
// the name padded to 4 bytes, the last-change serial and the value.
class Reader
{
public:
    Reader(std::span<const std::uint8_t> data, bool bigEndian) : data_(data), bigEndian_(bigEndian) {}

    bool skip(std::size_t bytes)
    {
        // offset_ never passes the end, so this subtraction cannot wrap, whereas offset_ + bytes
        // could.
        if (bytes > data_.size() - offset_)
            return false;
        offset_ += bytes;
        return true;
    }

    bool read(std::uint32_t& value, std::size_t bytes)
    {
        if (bytes > data_.size() - offset_)
            return false;
        value = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            // Takes the most significant byte first: bytes 01 02 give 0x0102 when big-endian and
            // 0x0201 when little-endian.
            const std::size_t index = bigEndian_ ? i : bytes - 1 - i;
            value = (value << 8) | data_[offset_ + index];
        }
        offset_ += bytes;
        return true;
    }

    bool readName(std::string_view& name, std::size_t length)
    {
        if (length > data_.size() - offset_)
            return false;
        // The view points into the caller's data and leaves out the padding; a length of 5 yields
        // 5 characters but moves on by 8.
        name = {reinterpret_cast<const char*>(data_.data() + offset_), length};
        return skip((length + 3) & ~std::size_t{3});
    }

private:
    std::span<const std::uint8_t> data_;
    bool bigEndian_;
    std::size_t offset_ = 0;
};

} // namespace

std::optional<std::int32_t> xsettingsInteger(std::span<const std::uint8_t> data, std::string_view name)
{
    if (data.size() < 12 || data[0] > 1)
        return std::nullopt;
    Reader reader(data, data[0] == 1);
    std::uint32_t count = 0;
    if (!reader.skip(8) || !reader.read(count, 4))
        return std::nullopt;
    // A count larger than the data holds ends at the first failed read.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t type = 0;
        std::uint32_t nameLength = 0;
        std::string_view settingName;
        if (!reader.read(type, 1) || !reader.skip(1) || !reader.read(nameLength, 2) ||
            !reader.readName(settingName, nameLength) || !reader.skip(4))
            return std::nullopt;
        std::uint32_t value = 0;
        switch (type) {
        case 0:
            if (!reader.read(value, 4))
                return std::nullopt;
            if (settingName == name)
                return static_cast<std::int32_t>(value);
            break;
        case 1: {
            std::uint32_t length = 0;
            std::string_view ignored;
            if (!reader.read(length, 4) || !reader.readName(ignored, length))
                return std::nullopt;
            if (settingName == name)
                return std::nullopt;
            break;
        }
        case 2:
            if (!reader.skip(8))
                return std::nullopt;
            if (settingName == name)
                return std::nullopt;
            break;
        default:
            // Without a known type the value's length is unknown, so the next setting cannot be
            // found.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace olventra::platform
