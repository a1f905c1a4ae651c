#pragma once

#include "hosting/component_handler.h"
#include "hosting/plugin_module.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <vector>

namespace olventra::hosting {

// One plug-in as a host sets it up: the component created from the factory and initialised, its
// controller (created from getControllerClassId, or the component itself when it is its own
// controller) initialised with a recording component handler, the two connected through their
// connection points, and the component's state handed to the controller. Destruction undoes it
// all in reverse: processing off, inactive, disconnected, terminated, released.
class PluginInstance
{
public:
    // `classId` null: the first "Audio Module Class" of the factory. `hostContext` null: a
    // HostApplication of its own. `controllerFactory` null: the controller comes from the module's
    // factory; otherwise from this one (a plug-in whose halves may run apart). Throws HostingError
    // naming the step that failed; on failure everything done so far is undone.
    PluginInstance(const PluginModule& module, const Steinberg::FUID* classId = nullptr,
                   Steinberg::FUnknown* hostContext = nullptr, Steinberg::IPluginFactory* controllerFactory = nullptr);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    Steinberg::Vst::IComponent* component() const { return component_; }
    Steinberg::Vst::IAudioProcessor* processor() const { return processor_; }
    Steinberg::Vst::IEditController* controller() const { return controller_; }
    ComponentHandler& handler() const { return *handler_; }
    Steinberg::FUnknown* hostContext() const { return hostContext_; }
    bool connected() const { return connected_; }

    // Throwing wrappers of the processing set-up calls; they remember what they switched on so
    // that destruction switches it off.
    void setupProcessing(double sampleRate, Steinberg::int32 maxSamplesPerBlock, Steinberg::int32 symbolicSampleSize,
                         Steinberg::int32 processMode = Steinberg::Vst::kOffline);
    void setActive(bool active);
    void setProcessing(bool processing);
    bool active() const { return active_; }
    bool processing() const { return processing_; }

    // component getState -> controller setComponentState, as a host does after creation and after
    // restoring the component's state. Throws when either side refuses.
    void transferStateToController();

    // Connection points, e.g. to test a disconnected pair. connect() again after disconnect().
    void connect();
    void disconnect();

    // The audio buses of one direction as the component describes them.
    std::vector<Steinberg::Vst::BusInfo> audioBuses(Steinberg::Vst::BusDirection direction) const;

private:
    void teardown();

    Steinberg::IPtr<Steinberg::FUnknown> hostContext_;
    Steinberg::IPtr<ComponentHandler> handler_;
    Steinberg::IPtr<Steinberg::Vst::IComponent> component_;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor_;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller_;
    bool componentInitialized_ = false;
    bool controllerInitialized_ = false;
    bool controllerIsComponent_ = false;
    bool connected_ = false;
    bool active_ = false;
    bool processing_ = false;
};

} // namespace olventra::hosting
