#pragma once

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace olventra::hosting {

// The automation points of one parameter for one block, as a host hands them to a processor.
// Its capacity is fixed at construction, so filling and reading it never allocates. Owned by its
// creator: reference counting only tracks borrowers and never deletes it.
class ParamValueQueue : public Steinberg::Vst::IParamValueQueue
{
public:
    explicit ParamValueQueue(Steinberg::int32 capacity = 1024);
    virtual ~ParamValueQueue() = default;

    ParamValueQueue(const ParamValueQueue&) = delete;
    ParamValueQueue& operator=(const ParamValueQueue&) = delete;

    // Empties the queue and gives it to parameter `id`.
    void reset(Steinberg::Vst::ParamID id);

    Steinberg::int32 capacity() const { return static_cast<Steinberg::int32>(points_.size()); }

    //---IParamValueQueue
    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return count_; }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override;
    // Keeps points ordered by offset; a point at an offset already present replaces its value.
    // kResultFalse when the queue is full. Values are stored as given, unchecked.
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override;

    //---FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    struct Point {
        Steinberg::int32 offset = 0;
        Steinberg::Vst::ParamValue value = 0.0;
    };

    std::vector<Point> points_;
    Steinberg::int32 count_ = 0;
    Steinberg::Vst::ParamID id_ = 0;
    std::atomic<Steinberg::uint32> references_{1};
};

// The parameter changes of one block: at most one queue per parameter, in the order they were
// first added. Capacity (queues and points per queue) is fixed at construction.
class ParameterChanges : public Steinberg::Vst::IParameterChanges
{
public:
    explicit ParameterChanges(Steinberg::int32 maxParameters = 64, Steinberg::int32 maxPointsPerParameter = 1024);
    virtual ~ParameterChanges() = default;

    ParameterChanges(const ParameterChanges&) = delete;
    ParameterChanges& operator=(const ParameterChanges&) = delete;

    // Drops every queue, keeping the storage for the next block.
    void clear();

    // Convenience for hosts and tests: adds one point to the queue of `id`. False when full.
    bool add(Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value);

    //---IParameterChanges
    Steinberg::int32 PLUGIN_API getParameterCount() override { return count_; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    // The queue of `id`, created empty if the block has none yet; nullptr when all queues are used.
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;

    //---FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    std::vector<std::unique_ptr<ParamValueQueue>> queues_;
    Steinberg::int32 count_ = 0;
    std::atomic<Steinberg::uint32> references_{1};
};

} // namespace olventra::hosting
