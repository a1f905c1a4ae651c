#include "editor/value_text.h"

#include "glass/number_format.h"
#include "params/parameter_table.h"
#include "params/settings.h"

#include <cmath>

namespace olventra::vst3::editor {
namespace {

bool validParameter(int parameter)
{
    return parameter >= 0 && parameter < parameterCount;
}

} // namespace

std::string utf8(const char16_t* text)
{
    std::string out;
    if (text == nullptr)
        return out;
    for (; *text != 0; ++text) {
        char32_t c = *text;
        if (c >= 0xD800 && c <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[1]) - 0xDC00);
            ++text;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

double dialPosition(int parameter, double value)
{
    if (parameter == kAttack || parameter == kRelease)
        return std::log1p(value * 9999.0) / std::log(10000.0);
    if (parameter == kRatio)
        return std::log1p(value * 39.0) / std::log(40.0);
    return value;
}

std::string valueText(int parameter, double value)
{
    switch (parameter) {
    case kRatio:
        return glass::fixed(39.0 * value + 1.0, 1) + ":1";
    case kMix:
        return glass::fixed(100.0 * value, 0) + "%";
    case kExternalKey:
        return value >= 0.5 ? "EXT" : "INT";
    case kKeyLowCut: {
        const double hertz = 10.0 * std::round(40.0 * value);
        return hertz == 0.0 ? "OFF" : glass::fixed(hertz, 0) + " Hz";
    }
    case kStyle:
        return value >= 0.5 ? "LEVEL" : "CLEAN";
    default:
        break;
    }
    if (!validParameter(parameter))
        return {};
    const ParameterInfo& info = params[static_cast<std::size_t>(parameter)];
    return glass::fixed(info.minimum + (info.maximum - info.minimum) * value, 1) + " " + utf8(info.units);
}

std::string parameterName(int parameter)
{
    return validParameter(parameter) ? utf8(params[static_cast<std::size_t>(parameter)].title) : std::string{};
}

} // namespace olventra::vst3::editor
