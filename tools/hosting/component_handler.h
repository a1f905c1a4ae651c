#pragma once

#include "hosting/ref_counted.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <mutex>
#include <vector>

namespace olventra::hosting {

// The host's side of parameter edits, recording every call so that tools and tests can see what
// a controller (or its editor) told the host.
class ComponentHandler final : public RefCounted<Steinberg::Vst::IComponentHandler>
{
public:
    struct Edit {
        enum class Kind { begin, perform, end };
        Kind kind;
        Steinberg::Vst::ParamID id;
        Steinberg::Vst::ParamValue value; // performEdit only; 0 otherwise

        friend bool operator==(const Edit&, const Edit&) = default;
    };

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        return answer(iid, obj);
    }

    // Copies of what was recorded so far, in call order.
    std::vector<Edit> edits() const;
    std::vector<Steinberg::int32> restarts() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Edit> edits_;
    std::vector<Steinberg::int32> restarts_;
};

} // namespace olventra::hosting
