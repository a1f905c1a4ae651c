#pragma once

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <string>
#include <string_view>
#include <vector>

namespace olventra::host {

// One parameter as the controller describes it, with its plain range.
struct ParameterEntry {
    Steinberg::Vst::ParamID id = 0;
    std::string title;
    std::string units;
    Steinberg::int32 stepCount = 0;
    Steinberg::int32 flags = 0;
    double defaultNormalized = 0.0;
    double minimumPlain = 0.0; // plain value at normalized 0
    double maximumPlain = 0.0; // plain value at normalized 1
};

// The controller's parameters by title, and the conversion of user-typed values into normalized
// values through the controller's own parameter objects.
class ParameterDirectory
{
public:
    explicit ParameterDirectory(Steinberg::Vst::IEditController& controller);

    const std::vector<ParameterEntry>& entries() const { return entries_; }

    // By title, exactly or else ignoring case. Throws ToolError naming the known titles.
    const ParameterEntry& find(std::string_view title) const;
    // The same search; null when no parameter has the title.
    const ParameterEntry* lookup(std::string_view title) const;

    // A plain value in the parameter's units ("-20", "-20 dB"), or the display text of one of its
    // steps ("On", "Level"). Throws ToolError for text that is neither, or a plain value outside
    // the parameter's range.
    double toNormalized(const ParameterEntry& entry, std::string_view value) const;

    // The controller's display text of a normalized value.
    std::string displayText(const ParameterEntry& entry, double normalized) const;
    double toPlain(const ParameterEntry& entry, double normalized) const;

private:
    Steinberg::Vst::IEditController& controller_;
    std::vector<ParameterEntry> entries_;
};

} // namespace olventra::host
