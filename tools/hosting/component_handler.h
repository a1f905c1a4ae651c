#pragma once

#include "hosting/parameter_edit_queue.h"
#include "hosting/ref_counted.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace olventra::hosting {

// The host's side of parameter edits, recording every call so that tools and tests can see what
// a controller (or its editor) told the host. While an audio thread plays, it also passes each
// performEdit on to that thread, as a DAW passes the editor's edits to the processor.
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

    // From now on performEdit also pushes its value to `queue` (null: recording only); an edit the
    // full queue drops makes performEdit return kResultFalse. Any thread may switch it; the
    // queue's single producer is the UI thread performEdit comes from. `queue` must outlive the
    // forwarding.
    void forwardEdits(ParameterEditQueue* queue);

    // Copies of what was recorded so far, in call order.
    std::vector<Edit> edits() const;
    std::vector<Steinberg::int32> restarts() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Edit> edits_;
    std::vector<Steinberg::int32> restarts_;
    std::atomic<ParameterEditQueue*> forward_{nullptr};
};

} // namespace olventra::hosting
