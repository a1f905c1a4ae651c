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
// continuous parameter the curve is a straight line, and the first point is reached by a straight
// line from the value the parameter has at the start of the render. Each block that lies inside
// such a segment also gets the line's value at its last frame; the processor ramps linearly
// between queue points (the previous block's last value sits just before the block), so the
// render follows the same line whatever the block size. Switches and lists step at their points
// and keep their value before the first one.
class AutomationSchedule
{
public:
    // `startValues`: each parameter's normalized value at the start of the render.
    AutomationSchedule(const std::vector<AutomationPoint>& points, const std::set<Steinberg::Vst::ParamID>& continuous,
                       const std::map<Steinberg::Vst::ParamID, double>& startValues);

    // Adds the changes of the block [firstFrame, firstFrame + frames) to `changes`. Returns false
    // when `changes` has no room for them.
    bool fill(hosting::ParameterChanges& changes, std::int64_t firstFrame, Steinberg::int32 frames) const;

    // The curve's normalized value of parameter `id` at `frame`; `otherwise` for a parameter
    // without points.
    double valueAt(Steinberg::Vst::ParamID id, std::int64_t frame, double otherwise) const;

private:
    struct Curve {
        bool continuous = false;
        std::vector<AutomationPoint> points; // ordered by sample; one per sample (the last given)
    };
    std::map<Steinberg::Vst::ParamID, Curve> curves_;
};

} // namespace olventra::host
