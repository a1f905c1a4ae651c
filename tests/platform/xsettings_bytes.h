#pragma once

// The bytes of an XSETTINGS manager's "_XSETTINGS_SETTINGS" property, for tests.

#include <cstdint>
#include <string>
#include <vector>

namespace olventra::testing {

// Builds the property's bytes in either byte order.
class SettingsBytes
{
public:
    explicit SettingsBytes(bool bigEndian) : big_(bigEndian)
    {
        bytes_ = {static_cast<std::uint8_t>(big_ ? 1 : 0), 0, 0, 0};
        put(7, 4); // serial
        put(0, 4); // count, patched by add
    }

    SettingsBytes& integer(const std::string& name, std::uint32_t value)
    {
        header(0, name);
        put(value, 4);
        return counted();
    }
    SettingsBytes& text(const std::string& name, const std::string& value)
    {
        header(1, name);
        put(static_cast<std::uint32_t>(value.size()), 4);
        padded(value);
        return counted();
    }
    SettingsBytes& colour(const std::string& name)
    {
        header(2, name);
        put(0, 4);
        put(0, 4);
        return counted();
    }
    std::vector<std::uint8_t> bytes() const { return bytes_; }

private:
    void header(std::uint8_t type, const std::string& name)
    {
        bytes_.push_back(type);
        bytes_.push_back(0);
        put(static_cast<std::uint32_t>(name.size()), 2);
        padded(name);
        put(3, 4); // last-change serial
    }
    void padded(const std::string& s)
    {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        while (bytes_.size() % 4 != 0)
            bytes_.push_back(0);
    }
    void put(std::uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i) {
            const int shift = big_ ? 8 * (size - 1 - i) : 8 * i;
            bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    SettingsBytes& counted()
    {
        ++count_;
        for (int i = 0; i < 4; ++i)
            bytes_[8 + i] = static_cast<std::uint8_t>(count_ >> (big_ ? 8 * (3 - i) : 8 * i));
        return *this;
    }

    bool big_;
    std::uint32_t count_ = 0;
    std::vector<std::uint8_t> bytes_;
};

} // namespace olventra::testing
