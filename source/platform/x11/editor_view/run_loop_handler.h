#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <atomic>

namespace olventra::vst3 {

// What the host's run loop calls: the editor's timer and its X connection becoming readable.
// Reference-counted on its own, because a host may keep it a little longer than the editor
// lives; `detach` makes every later call do nothing.
class RunLoopHandler final : public Steinberg::Linux::ITimerHandler, public Steinberg::Linux::IEventHandler
{
public:
    class Target
    {
    public:
        virtual ~Target() = default;
        virtual void onTimer() = 0;
        virtual void onConnectionReadable() = 0;
    };

    explicit RunLoopHandler(Target* target) : target_(target) {}
    void detach() { target_ = nullptr; }

    void PLUGIN_API onTimer() override
    {
        if (target_ != nullptr)
            target_->onTimer();
    }
    void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor) override
    {
        if (target_ != nullptr)
            target_->onConnectionReadable();
    }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references_; }
    Steinberg::uint32 PLUGIN_API release() override;

private:
    ~RunLoopHandler() = default;
    Target* target_;
    std::atomic<Steinberg::uint32> references_{1};
};

} // namespace olventra::vst3
