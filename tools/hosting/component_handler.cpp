#include "hosting/component_handler.h"

namespace olventra::hosting {

using namespace Steinberg;

tresult PLUGIN_API ComponentHandler::beginEdit(Vst::ParamID id)
{
    std::lock_guard lock(mutex_);
    edits_.push_back({Edit::Kind::begin, id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue value)
{
    {
        std::lock_guard lock(mutex_);
        edits_.push_back({Edit::Kind::perform, id, value});
    }
    ParameterEditQueue* queue = forward_.load(std::memory_order_acquire);
    if (queue != nullptr && !queue->push(id, value))
        return kResultFalse;
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(Vst::ParamID id)
{
    std::lock_guard lock(mutex_);
    edits_.push_back({Edit::Kind::end, id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags)
{
    std::lock_guard lock(mutex_);
    restarts_.push_back(flags);
    return kResultOk;
}

void ComponentHandler::forwardEdits(ParameterEditQueue* queue)
{
    forward_.store(queue, std::memory_order_release);
}

std::vector<ComponentHandler::Edit> ComponentHandler::edits() const
{
    std::lock_guard lock(mutex_);
    return edits_;
}

std::vector<int32> ComponentHandler::restarts() const
{
    std::lock_guard lock(mutex_);
    return restarts_;
}

void ComponentHandler::clear()
{
    std::lock_guard lock(mutex_);
    edits_.clear();
    restarts_.clear();
}

} // namespace olventra::hosting
