#include "hosting/plugin_instance.h"

#include "hosting/host_application.h"
#include "hosting/hosting_error.h"

#include "public.sdk/source/common/memorystream.h"

#include <string>

namespace olventra::hosting {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

void require(tresult result, const std::string& what)
{
    if (result != kResultOk && result != kResultTrue)
        throw HostingError(what + " failed (result " + std::to_string(result) + ")");
}

template <typename Interface>
IPtr<Interface> create(IPluginFactory* factory, const TUID classId, const char* what)
{
    void* object = nullptr;
    const tresult result = factory->createInstance(classId, Interface::iid.toTUID(), &object);
    if (result != kResultOk || object == nullptr)
        throw HostingError(std::string("the factory could not create the ") + what + " (result " +
                           std::to_string(result) + ")");
    return owned(static_cast<Interface*>(object));
}

} // namespace

PluginInstance::PluginInstance(const PluginModule& module, const FUID* classId, FUnknown* hostContext,
                               IPluginFactory* controllerFactory)
{
    try {
        hostContext_ = hostContext != nullptr ? IPtr<FUnknown>(hostContext) : owned<FUnknown>(new HostApplication);
        handler_ = owned(new ComponentHandler);

        FUID componentId;
        if (classId != nullptr) {
            componentId = *classId;
        } else {
            const auto found = module.findClass(kVstAudioEffectClass);
            if (!found)
                throw HostingError("the module offers no audio effect class");
            componentId = *found;
        }

        component_ = create<IComponent>(module.factory(), componentId.toTUID(), "component");
        require(component_->initialize(hostContext_), "initialize of the component");
        componentInitialized_ = true;
        processor_ = FUnknownPtr<IAudioProcessor>(component_);
        if (!processor_)
            throw HostingError("the component is not an audio processor");

        // A single-component plug-in is its own controller; otherwise it names its controller class.
        if (FUnknownPtr<IEditController> same{component_}) {
            controller_ = same;
            controllerIsComponent_ = true;
        } else {
            TUID controllerId;
            require(component_->getControllerClassId(controllerId), "getControllerClassId");
            controller_ = create<IEditController>(controllerFactory != nullptr ? controllerFactory : module.factory(),
                                                  controllerId, "controller");
            require(controller_->initialize(hostContext_), "initialize of the controller");
            controllerInitialized_ = true;
        }
        require(controller_->setComponentHandler(handler_), "setComponentHandler");
        if (!controllerIsComponent_)
            connect();
        transferStateToController();
    } catch (...) {
        teardown();
        throw;
    }
}

PluginInstance::~PluginInstance()
{
    teardown();
}

void PluginInstance::teardown()
{
    if (processing_ && processor_)
        processor_->setProcessing(false);
    processing_ = false;
    if (active_ && component_)
        component_->setActive(false);
    active_ = false;
    disconnect();
    if (controller_)
        controller_->setComponentHandler(nullptr);
    if (controllerInitialized_)
        controller_->terminate();
    controllerInitialized_ = false;
    if (componentInitialized_)
        component_->terminate();
    componentInitialized_ = false;
    controller_ = nullptr;
    processor_ = nullptr;
    component_ = nullptr;
    handler_ = nullptr;
    hostContext_ = nullptr;
}

void PluginInstance::connect()
{
    if (connected_ || controllerIsComponent_)
        return;
    FUnknownPtr<IConnectionPoint> componentPoint(component_);
    FUnknownPtr<IConnectionPoint> controllerPoint(controller_);
    if (!componentPoint || !controllerPoint)
        return; // nothing to connect: the two halves do not talk
    require(componentPoint->connect(controllerPoint), "connect of the component");
    if (controllerPoint->connect(componentPoint) != kResultOk) {
        componentPoint->disconnect(controllerPoint);
        throw HostingError("connect of the controller failed");
    }
    connected_ = true;
}

void PluginInstance::disconnect()
{
    if (!connected_)
        return;
    FUnknownPtr<IConnectionPoint> componentPoint(component_);
    FUnknownPtr<IConnectionPoint> controllerPoint(controller_);
    componentPoint->disconnect(controllerPoint);
    controllerPoint->disconnect(componentPoint);
    connected_ = false;
}

void PluginInstance::transferStateToController()
{
    IPtr<MemoryStream> stream = owned(new MemoryStream);
    require(component_->getState(stream), "getState of the component");
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    require(controller_->setComponentState(stream), "setComponentState of the controller");
}

void PluginInstance::setupProcessing(double sampleRate, int32 maxSamplesPerBlock, int32 symbolicSampleSize,
                                     int32 processMode)
{
    ProcessSetup setup{processMode, symbolicSampleSize, maxSamplesPerBlock, sampleRate};
    require(processor_->canProcessSampleSize(symbolicSampleSize), "canProcessSampleSize");
    require(processor_->setupProcessing(setup), "setupProcessing at " + std::to_string(sampleRate) + " Hz");
}

void PluginInstance::setActive(bool active)
{
    if (active == active_)
        return;
    if (!active && processing_)
        setProcessing(false);
    require(component_->setActive(active), active ? "setActive(true)" : "setActive(false)");
    active_ = active;
}

void PluginInstance::setProcessing(bool processing)
{
    if (processing == processing_)
        return;
    // Some plug-ins answer kNotImplemented; that is not a failure.
    const tresult result = processor_->setProcessing(processing);
    if (result != kResultOk && result != kResultTrue && result != kNotImplemented)
        require(result, processing ? "setProcessing(true)" : "setProcessing(false)");
    processing_ = processing;
}

std::vector<BusInfo> PluginInstance::audioBuses(BusDirection direction) const
{
    std::vector<BusInfo> buses;
    const int32 count = component_->getBusCount(kAudio, direction);
    for (int32 index = 0; index < count; ++index) {
        BusInfo info{};
        if (component_->getBusInfo(kAudio, direction, index, info) == kResultOk)
            buses.push_back(info);
    }
    return buses;
}

} // namespace olventra::hosting
