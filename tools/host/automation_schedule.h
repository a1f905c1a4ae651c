#pragma once

#include "host/automation_file.h"

#include "hosting/parameter_changes.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace olventra::host {

// Turns automation points into the parameter changes of each block, as a host plays back an
// automation curve: every point is delivered at its own sample; between two points of a
// continuous parameter the curve is a straight line, so each block that lies inside such a
// segment also gets the line's value at its last frame (the processor ramps linearly between
// queue points, which reproduces the line exactly). Switches and lists step at their points.
// Before its first point a parameter keeps the value it had.
class AutomationSchedule {
public:
    AutomationSchedule(const std::vector<AutomationPoint>& points, const std::set<Steinberg::Vst::ParamID>& continuous);

    // Adds the changes of the block [firstFrame, firstFrame + frames) to `changes`. Returns false
    // when `changes` has no room for them.
    bool fill(hosting::ParameterChanges& changes, std::int64_t firstFrame, Steinberg::int32 frames) const;

private:
    struct Curve {
        bool continuous = false;
        std::vector<AutomationPoint> points; // ordered by sample; one per sample (the last given)
    };
    std::map<Steinberg::Vst::ParamID, Curve> curves_;
};

} // namespace olventra::host
