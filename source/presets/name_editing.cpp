#include "presets/name_editing.h"

#include <string_view>

namespace olventra::presets {
namespace {

bool isScalarValue(char32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

} // namespace

bool appendCharacter(std::u16string& text, char32_t character, std::size_t limit)
{
    if (!isScalarValue(character))
        return false;
    const std::size_t units = character > 0xFFFF ? 2 : 1;
    if (text.size() + units > limit)
        return false;
    if (units == 1) {
        text.push_back(static_cast<char16_t>(character));
    } else {
        const char32_t offset = character - 0x10000;
        text.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
        text.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
    }
    return true;
}

void removeLastCharacter(std::u16string& text)
{
    if (text.empty())
        return;
    const char16_t last = text.back();
    text.pop_back();
    if (last >= 0xDC00 && last <= 0xDFFF && !text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF)
        text.pop_back();
}

} // namespace olventra::presets
