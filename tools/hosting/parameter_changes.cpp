#include "hosting/parameter_changes.h"

#include <algorithm>

namespace olventra::hosting {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

template <typename Interface, typename Object>
tresult answer(Object* object, const TUID iid, void** obj)
{
    if (obj == nullptr) {
        return kInvalidArgument;
    }
    if (FUnknownPrivate::iidEqual(iid, Interface::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        object->addRef();
        *obj = static_cast<Interface*>(object);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace

ParamValueQueue::ParamValueQueue(int32 capacity) : points_(static_cast<std::size_t>(std::max(capacity, 0))) {}

void ParamValueQueue::reset(ParamID id)
{
    id_ = id;
    count_ = 0;
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= count_) {
        return kResultFalse;
    }
    sampleOffset = points_[static_cast<std::size_t>(index)].offset;
    value = points_[static_cast<std::size_t>(index)].value;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    // First point at or after the offset: replace it when equal, else insert before it.
    int32 at = 0;
    while (at < count_ && points_[static_cast<std::size_t>(at)].offset < sampleOffset) {
        ++at;
    }
    if (at < count_ && points_[static_cast<std::size_t>(at)].offset == sampleOffset) {
        points_[static_cast<std::size_t>(at)].value = value;
        index = at;
        return kResultOk;
    }
    if (count_ >= capacity()) {
        return kResultFalse;
    }
    for (int32 k = count_; k > at; --k) {
        points_[static_cast<std::size_t>(k)] = points_[static_cast<std::size_t>(k - 1)];
    }
    points_[static_cast<std::size_t>(at)] = Point{sampleOffset, value};
    ++count_;
    index = at;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj)
{
    return answer<IParamValueQueue>(this, iid, obj);
}

uint32 PLUGIN_API ParamValueQueue::addRef()
{
    return ++references_;
}

uint32 PLUGIN_API ParamValueQueue::release()
{
    return --references_;
}

ParameterChanges::ParameterChanges(int32 maxParameters, int32 maxPointsPerParameter)
{
    queues_.reserve(static_cast<std::size_t>(std::max(maxParameters, 0)));
    for (int32 k = 0; k < maxParameters; ++k) {
        queues_.push_back(std::make_unique<ParamValueQueue>(maxPointsPerParameter));
    }
}

void ParameterChanges::clear()
{
    count_ = 0;
}

bool ParameterChanges::add(ParamID id, int32 sampleOffset, ParamValue value)
{
    int32 index = 0;
    IParamValueQueue* queue = addParameterData(id, index);
    return queue != nullptr && queue->addPoint(sampleOffset, value, index) == kResultOk;
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
    if (index < 0 || index >= count_) {
        return nullptr;
    }
    return queues_[static_cast<std::size_t>(index)].get();
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    for (int32 k = 0; k < count_; ++k) {
        ParamValueQueue* queue = queues_[static_cast<std::size_t>(k)].get();
        if (queue->getParameterId() == id) {
            index = k;
            return queue;
        }
    }
    if (count_ >= static_cast<int32>(queues_.size())) {
        return nullptr;
    }
    ParamValueQueue* queue = queues_[static_cast<std::size_t>(count_)].get();
    queue->reset(id);
    index = count_++;
    return queue;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj)
{
    return answer<IParameterChanges>(this, iid, obj);
}

uint32 PLUGIN_API ParameterChanges::addRef()
{
    return ++references_;
}

uint32 PLUGIN_API ParameterChanges::release()
{
    return --references_;
}

} // namespace olventra::hosting
