#pragma once

// Block rendering of CleanReference: a run of frames with fixed settings in two passes. The
// detector is recursive and runs frame by frame; the gain computer is not, and runs over the
// whole run at once without branches, so the compiler vectorizes it. Every output bit equals what
// step() gives frame by frame. Included by engine/clean_reference.h; include that header.

#include "engine/clean_reference_step.h"
#include "engine/portable_math.h"

#include <algorithm>

namespace olventra {

// Pass 1 for the plain Clean detector (no key low cut, no Level style): the linked peaks of the
// run, then the follower over them (followRun).
template <typename Sample>
inline void CleanReference::detectCleanRun(const Sample* inLeft, const Sample* inRight, int count)
{
    using engine_detail::rectify;
    for (int i = 0; i < count; ++i) {
        const float left = rectify(static_cast<double>(inLeft[i]));
        const float right = rectify(static_cast<double>(inRight[i]));
        runLevel_[static_cast<std::size_t>(i)] = left < right ? right : left; // std::max
    }
    followRun(count);
}

template <typename Sample>
void CleanReference::renderRun(const Sample* inLeft, const Sample* inRight, Sample* outLeft, Sample* outRight,
                               int count, double* reductions)
{
    renderRunAt(inLeft, inRight, outLeft, outRight, count, nullptr, reductions);
}

template <typename Sample>
void CleanReference::renderThresholdRun(const Sample* inLeft, const Sample* inRight, Sample* outLeft, Sample* outRight,
                                        int count, const float* thresholds, double* reductions)
{
    renderRunAt(inLeft, inRight, outLeft, outRight, count, thresholds, reductions);
    if (count > 0)
        configureThreshold(thresholds[count - 1]);
}

template <typename Sample>
void CleanReference::renderRunAt(const Sample* inLeft, const Sample* inRight, Sample* outLeft, Sample* outRight,
                                 int count, const float* thresholds, double* reductions)
{
    const bool passThrough = !processing_;
    if (!passThrough) {
        if (!keyPathOn_ && !levelPathOn_) {
            detectCleanRun(inLeft, inRight, count);
        } else {
            for (int i = 0; i < count; ++i)
                runLevel_[static_cast<std::size_t>(i)] =
                    detect(static_cast<double>(inLeft[i]), static_cast<double>(inRight[i]));
        }
    }
    if (passThrough || controls_.mix == 0.0) {
        for (int i = 0; i < count; ++i) {
            outLeft[i] = inLeft[i];
            outRight[i] = inRight[i];
        }
        if (reductions != nullptr)
            std::fill(reductions, reductions + count, 0.0);
        return;
    }

    computeRunGains(count, thresholds);
    for (int i = 0; i < count; ++i) {
        const double h = runGain_[static_cast<std::size_t>(i)];
        const Sample left = inLeft[i];
        const Sample right = inRight[i];
        const auto scaledLeft = static_cast<Sample>(static_cast<double>(left) * h);
        const auto scaledRight = static_cast<Sample>(static_cast<double>(right) * h);
        // A gain of exactly 1 leaves the input as it is.
        outLeft[i] = h == 1.0 ? left : scaledLeft;
        outRight[i] = h == 1.0 ? right : scaledRight;
    }
    if (reductions != nullptr)
        runReductions(reductions, count);
}

} // namespace olventra
