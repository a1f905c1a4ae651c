#include "host/parameter_directory.h"

#include "host/text.h"
#include "host/tool_error.h"

#include "params/sdk_text.h"

#include <algorithm>
#include <cmath>

namespace olventra::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

ParameterDirectory::ParameterDirectory(IEditController& controller) : controller_(controller)
{
    const int32 count = controller.getParameterCount();
    for (int32 index = 0; index < count; ++index) {
        ParameterInfo info{};
        if (controller.getParameterInfo(index, info) != kResultOk)
            continue;
        ParameterEntry entry;
        entry.id = info.id;
        entry.title = toUtf8(vst3::fromSdkText(info.title));
        entry.units = toUtf8(vst3::fromSdkText(info.units));
        entry.stepCount = info.stepCount;
        entry.flags = info.flags;
        entry.defaultNormalized = info.defaultNormalizedValue;
        entry.minimumPlain = controller.normalizedParamToPlain(info.id, 0.0);
        entry.maximumPlain = controller.normalizedParamToPlain(info.id, 1.0);
        entries_.push_back(std::move(entry));
    }
}

const ParameterEntry* ParameterDirectory::lookup(std::string_view title) const
{
    for (const ParameterEntry& entry : entries_) {
        if (entry.title == title)
            return &entry;
    }
    for (const ParameterEntry& entry : entries_) {
        if (equalsIgnoringCase(entry.title, title))
            return &entry;
    }
    return nullptr;
}

const ParameterEntry& ParameterDirectory::find(std::string_view title) const
{
    if (const ParameterEntry* entry = lookup(title))
        return *entry;
    std::string known;
    for (const ParameterEntry& entry : entries_)
        known += (known.empty() ? "" : ", ") + entry.title;
    throw ToolError("unknown parameter \"" + std::string(title) + "\" (parameters: " + known + ")");
}

double ParameterDirectory::toPlain(const ParameterEntry& entry, double normalized) const
{
    return controller_.normalizedParamToPlain(entry.id, normalized);
}

std::string ParameterDirectory::displayText(const ParameterEntry& entry, double normalized) const
{
    String128 text{};
    if (controller_.getParamStringByValue(entry.id, normalized, text) != kResultOk)
        return formatNumber(toPlain(entry, normalized));
    return toUtf8(vst3::fromSdkText(text));
}

double ParameterDirectory::toNormalized(const ParameterEntry& entry, std::string_view value) const
{
    const std::string_view text = trim(value);

    // A number, optionally followed by the parameter's units.
    std::string_view number = text;
    if (!entry.units.empty() && number.size() > entry.units.size() &&
        equalsIgnoringCase(number.substr(number.size() - entry.units.size()), entry.units))
        number = trim(number.substr(0, number.size() - entry.units.size()));
    std::optional<double> plain = parseNumber(number);
    if (!plain)
        plain = parseNumber(text);
    if (plain) {
        const double low = std::min(entry.minimumPlain, entry.maximumPlain);
        const double high = std::max(entry.minimumPlain, entry.maximumPlain);
        const double slack = 1e-9 * std::max(1.0, high - low);
        if (*plain < low - slack || *plain > high + slack) {
            const std::string units = entry.units.empty() ? "" : " " + entry.units;
            throw ToolError("value " + std::string(text) + " for " + entry.title + " is outside its range " +
                            formatNumber(low) + " to " + formatNumber(high) + units);
        }
        const double normalized = controller_.plainParamToNormalized(entry.id, std::clamp(*plain, low, high));
        if (!std::isfinite(normalized))
            throw ToolError("the plug-in cannot convert " + std::string(text) + " for " + entry.title);
        return std::clamp(normalized, 0.0, 1.0);
    }

    // The display text of one of the steps ("On", "Off", "Level").
    std::string choices;
    if (entry.stepCount > 0 && entry.stepCount <= 1000) {
        for (int32 step = 0; step <= entry.stepCount; ++step) {
            const double normalized = static_cast<double>(step) / entry.stepCount;
            const std::string shown = displayText(entry, normalized);
            if (equalsIgnoringCase(trim(shown), text))
                return normalized;
            if (entry.stepCount <= 8)
                choices += (choices.empty() ? "" : ", ") + shown;
        }
    }
    std::string expected = "a number";
    if (!entry.units.empty())
        expected += " in " + entry.units;
    if (!choices.empty())
        expected += " or one of " + choices;
    throw ToolError("invalid value \"" + std::string(text) + "\" for " + entry.title + " (expected " + expected + ")");
}

} // namespace olventra::host
