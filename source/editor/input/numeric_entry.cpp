#include "editor/input/numeric_entry.h"

#include "glass/number_format.h"
#include "params/parameter_table.h"
#include "params/plain_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace olventra::vst3 {
namespace {

bool validParam(int param)
{
    return param >= 0 && param < parameterCount;
}

// Users in comma locales type a comma as the decimal separator.
bool allowedCharacter(char32_t c)
{
    return (c >= U'0' && c <= U'9') || c == U'-' || c == U'.' || c == U',';
}

} // namespace

std::string formatPlainValue(int param, double normalized)
{
    if (!validParam(param) || !std::isfinite(normalized)) {
        return {};
    }
    const double plain = linearPlain(static_cast<ParameterId>(param), normalized);
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, plain, std::chars_format::fixed, 3);
    if (result.ec != std::errc{}) {
        return {};
    }
    return std::string(buffer, result.ptr);
}

std::optional<double> parsePlainValue(int param, const std::string& text)
{
    if (!validParam(param) || text.empty() || text.size() > NumericEntry::maxLength) {
        return std::nullopt;
    }
    // Only what the entry lets through: no "+", no spaces.
    if (!std::all_of(text.begin(), text.end(),
                     [](char c) { return allowedCharacter(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    const std::optional<double> read = glass::readDecimal(text);
    if (!read || !std::isfinite(*read)) {
        return std::nullopt;
    }
    const double plain = *read;
    const auto& info = params[static_cast<std::size_t>(param)];
    if (plain < info.minimum || plain > info.maximum) {
        return std::nullopt;
    }
    return (plain - info.minimum) / (info.maximum - info.minimum);
}

bool NumericEntry::start(int param, double normalized)
{
    if (!validParam(param)) {
        return false;
    }
    param_ = param;
    text_ = formatPlainValue(param, normalized);
    selected_ = true;
    return true;
}

void NumericEntry::close()
{
    param_ = -1;
    text_.clear();
    selected_ = false;
}

bool NumericEntry::type(char32_t character)
{
    if (!open() || !allowedCharacter(character)) {
        return false;
    }
    if (selected_) {
        text_.clear();
        selected_ = false;
    }
    if (text_.size() >= maxLength) {
        return false;
    }
    text_.push_back(static_cast<char>(character));
    return true;
}

void NumericEntry::backspace()
{
    if (!open()) {
        return;
    }
    if (selected_) {
        text_.clear();
    } else if (!text_.empty()) {
        text_.pop_back();
    }
    selected_ = false;
}

bool NumericEntry::selectAll()
{
    if (!open()) {
        return false;
    }
    selected_ = true;
    return true;
}

std::optional<double> NumericEntry::value() const
{
    return open() ? parsePlainValue(param_, text_) : std::nullopt;
}

} // namespace olventra::vst3
