#include "host/automation_schedule.h"

#include <algorithm>

namespace olventra::host {

AutomationSchedule::AutomationSchedule(const std::vector<AutomationPoint>& points,
                                       const std::set<Steinberg::Vst::ParamID>& continuous,
                                       const std::map<Steinberg::Vst::ParamID, double>& startValues)
{
    for (const AutomationPoint& point : points) {
        Curve& curve = curves_[point.id];
        curve.continuous = continuous.count(point.id) != 0;
        if (!curve.points.empty() && curve.points.back().sample == point.sample)
            curve.points.back() = point;
        else
            curve.points.push_back(point);
    }
    for (auto& [id, curve] : curves_) {
        std::stable_sort(curve.points.begin(), curve.points.end(),
                         [](const AutomationPoint& a, const AutomationPoint& b) { return a.sample < b.sample; });
        // Equal samples may have been apart in the input order; keep the last of each.
        std::vector<AutomationPoint> unique;
        for (const AutomationPoint& point : curve.points) {
            if (!unique.empty() && unique.back().sample == point.sample)
                unique.back() = point;
            else
                unique.push_back(point);
        }
        curve.points = std::move(unique);
        // The line to the first point starts from the value in force at the start, so that the
        // ramp does not begin wherever the block holding the point happens to begin.
        const auto start = startValues.find(id);
        if (curve.continuous && start != startValues.end() && curve.points.front().sample > 0)
            curve.points.insert(curve.points.begin(), AutomationPoint{0, id, start->second});
    }
}

double AutomationSchedule::valueAt(Steinberg::Vst::ParamID id, std::int64_t frame, double otherwise) const
{
    const auto found = curves_.find(id);
    if (found == curves_.end())
        return otherwise;
    const auto& points = found->second.points;
    const auto next = std::upper_bound(points.begin(), points.end(), frame,
                                       [](std::int64_t s, const AutomationPoint& p) { return s < p.sample; });
    if (next == points.begin())
        return otherwise;
    const AutomationPoint& from = *(next - 1);
    if (next == points.end() || !found->second.continuous || from.sample == frame)
        return from.normalized;
    const double t = static_cast<double>(frame - from.sample) / static_cast<double>(next->sample - from.sample);
    return from.normalized + (next->normalized - from.normalized) * t;
}

bool AutomationSchedule::fill(hosting::ParameterChanges& changes, std::int64_t firstFrame,
                              Steinberg::int32 frames) const
{
    if (frames <= 0)
        return true;
    const std::int64_t lastFrame = firstFrame + frames - 1;
    for (const auto& [id, curve] : curves_) {
        const auto& points = curve.points;
        auto first = std::lower_bound(points.begin(), points.end(), firstFrame,
                                      [](const AutomationPoint& p, std::int64_t s) { return p.sample < s; });
        for (auto it = first; it != points.end() && it->sample <= lastFrame; ++it) {
            if (!changes.add(id, static_cast<Steinberg::int32>(it->sample - firstFrame), it->normalized))
                return false;
        }
        if (!curve.continuous)
            continue;
        // The segment that spans the block's last frame, if it is between two points.
        const auto next = std::upper_bound(points.begin(), points.end(), lastFrame,
                                           [](std::int64_t s, const AutomationPoint& p) { return s < p.sample; });
        if (next == points.begin() || next == points.end())
            continue;
        const AutomationPoint& from = *(next - 1);
        if (from.sample == lastFrame)
            continue; // already delivered as a point
        const AutomationPoint& to = *next;
        const double t = static_cast<double>(lastFrame - from.sample) / static_cast<double>(to.sample - from.sample);
        const double value = from.normalized + (to.normalized - from.normalized) * t;
        if (!changes.add(id, frames - 1, value))
            return false;
    }
    return true;
}

} // namespace olventra::host
