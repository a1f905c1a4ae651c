#pragma once

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace olventra::vst3 {

// Automation cursor of one parameter for one block: walks the host's value queue point by point.
struct Queue {
    Steinberg::Vst::IParamValueQueue* queue = nullptr;
    std::int32_t nextPoint = 0;
    std::int32_t targetOffset = 0;
    std::int32_t previousOffset = -1; // the block's start value sits just before frame 0
    double targetValue = 0.0;
    double previousValue = 0.0;
    bool pending = false;

    // A cursor without a queue, starting from the parameter's current value. The point fields
    // only matter once a queue is attached.
    void reset(double currentValue)
    {
        queue = nullptr;
        previousOffset = -1;
        previousValue = currentValue;
        pending = false;
    }

    void attach(Steinberg::Vst::IParamValueQueue* valueQueue)
    {
        queue = valueQueue;
        nextPoint = 0;
        previousOffset = -1;
        readNext();
    }

    // Makes the next readable, finite point the target (clamped to 0..1); unreadable and
    // non-finite points are skipped. Clears pending when the queue is exhausted.
    void readNext()
    {
        pending = false;
        if (queue == nullptr) {
            return;
        }
        const std::int32_t count = queue->getPointCount();
        while (nextPoint < count) {
            Steinberg::int32 offset = 0;
            Steinberg::Vst::ParamValue value = 0.0;
            const Steinberg::tresult result = queue->getPoint(nextPoint, offset, value);
            ++nextPoint;
            if (result == Steinberg::kResultOk && std::isfinite(value)) {
                targetOffset = offset;
                targetValue = std::clamp(value, 0.0, 1.0);
                pending = true;
                return;
            }
        }
    }

    // True while frame i lies strictly between the previous point and a pending target of another
    // value: a continuous parameter then follows the straight line between the two.
    bool onLine(std::int32_t i) const
    {
        return pending && previousOffset < i && i < targetOffset && targetValue != previousValue;
    }

    // Frames i and i + 1 in the two lanes of one vector.
    using FramePair = double __attribute__((vector_size(16)));

    // That line's value at frame i, or with `Value` = FramePair at frames i and i + 1 at once:
    // each lane does the scalar operations (a two-lane division takes the time of one).
    template <typename Value = double>
    Value lineAt(std::int32_t i) const
    {
        Value done;
        if constexpr (std::is_same_v<Value, FramePair>) {
            done = FramePair{static_cast<double>(std::int64_t{i} - previousOffset),
                             static_cast<double>(std::int64_t{i} + 1 - previousOffset)};
        } else {
            done = static_cast<double>(std::int64_t{i} - previousOffset);
        }
        const double span = static_cast<double>(std::int64_t{targetOffset} - previousOffset);
        return previousValue + (targetValue - previousValue) * done / span;
    }

    // Jumps to the pending point and reads the one after it.
    void reach()
    {
        previousValue = targetValue;
        previousOffset = targetOffset;
        readNext();
    }
};

} // namespace olventra::vst3
