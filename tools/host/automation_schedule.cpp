#include "host/automation_schedule.h"

#include <algorithm>

namespace olventra::host {

AutomationSchedule::AutomationSchedule(const std::vector<AutomationPoint>& points,
                                       const std::set<Steinberg::Vst::ParamID>& continuous) {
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
    }
}

bool AutomationSchedule::fill(hosting::ParameterChanges& changes, std::int64_t firstFrame,
                              Steinberg::int32 frames) const {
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
