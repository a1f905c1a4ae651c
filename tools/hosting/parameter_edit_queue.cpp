#include "hosting/parameter_edit_queue.h"

#include <algorithm>

namespace olventra::hosting {

using namespace Steinberg;
using namespace Steinberg::Vst;

ParameterEditQueue::ParameterEditQueue(std::size_t capacity) : slots_(std::max<std::size_t>(capacity, 1)) {}

bool ParameterEditQueue::push(ParamID id, ParamValue value)
{
    const std::size_t pushed = pushed_.load(std::memory_order_relaxed);
    if (pushed - popped_.load(std::memory_order_acquire) >= slots_.size()) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    slots_[pushed % slots_.size()] = Edit{id, value};
    pushed_.store(pushed + 1, std::memory_order_release);
    return true;
}

bool ParameterEditQueue::pop(Edit& edit)
{
    const std::size_t popped = popped_.load(std::memory_order_relaxed);
    if (popped == pushed_.load(std::memory_order_acquire))
        return false;
    edit = slots_[popped % slots_.size()];
    popped_.store(popped + 1, std::memory_order_release);
    return true;
}

std::size_t ParameterEditQueue::moveInto(ParameterChanges& changes)
{
    std::size_t moved = 0;
    std::size_t popped = popped_.load(std::memory_order_relaxed);
    const std::size_t pushed = pushed_.load(std::memory_order_acquire);
    for (; popped != pushed; ++popped, ++moved) {
        const Edit& edit = slots_[popped % slots_.size()];
        if (!changes.add(edit.id, 0, edit.value))
            break;
    }
    popped_.store(popped, std::memory_order_release);
    return moved;
}

} // namespace olventra::hosting
