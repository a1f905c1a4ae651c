#include "platform/temporary_name.h"

#include <charconv>

namespace olventra::platform {

std::optional<unsigned long long> writerOfTemporaryName(std::string_view name, std::string_view targetName)
{
    const std::string_view marker = ".tmp-";
    if (!name.starts_with(targetName) || name.substr(targetName.size()).substr(0, marker.size()) != marker)
        return std::nullopt;
    std::string_view rest = name.substr(targetName.size() + marker.size());
    long long numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        const std::size_t end = i < 2 ? rest.find('-') : rest.size();
        if (end == std::string_view::npos || end == 0 || end > 19)
            return std::nullopt;
        const std::string_view digits = rest.substr(0, end);
        if (digits.find_first_not_of("0123456789") != std::string_view::npos ||
            std::from_chars(digits.data(), digits.data() + digits.size(), numbers[i]).ec != std::errc{})
            return std::nullopt;
        rest.remove_prefix(i < 2 ? end + 1 : end);
    }
    if (numbers[0] <= 0)
        return std::nullopt;
    return static_cast<unsigned long long>(numbers[0]);
}

} // namespace olventra::platform
