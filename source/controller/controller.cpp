#include "controller/controller.h"

#include "editor/editor_view_factory.h"
#include "editor/paint/value_text.h"
#include "params/key_low_cut_parameter.h"
#include "params/parameter_table.h"
#include "params/sdk_text.h"
#include "params/switch_parameter.h"

#include "pluginterfaces/gui/iplugview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <string>

namespace olventra::vst3 {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The list parameter indexes its entries with the value, so it must stay inside 0..1; NaN counts
// as the minimum, as the Key Low Cut mapping treats it.
ParamValue insideUnitRange(ParamValue value)
{
    if (!(value >= 0.0))
        return 0.0;
    return value > 1.0 ? 1.0 : value;
}

} // namespace

FUnknown* Controller::create(void* /*context*/)
{
    auto* controller = new (std::nothrow) Controller;
    return controller ? static_cast<IEditController*>(controller) : nullptr;
}

void Controller::closed(EditController* controller)
{
    if (auto* self = dynamic_cast<Controller*>(controller))
        self->editorOpen = false;
}

bool Controller::poll(EditController* controller, bool interest, visual::Packet& out)
{
    auto* self = dynamic_cast<Controller*>(controller);
    return self != nullptr && self->telemetry.poll(*self, interest, out);
}

tresult PLUGIN_API Controller::pollTelemetry(TBool interest, visual::Packet* out)
{
    if (out == nullptr)
        return kInvalidArgument;
    return telemetry.poll(*this, interest != 0, *out) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Controller::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, IDataExchangeReceiver::iid, IDataExchangeReceiver)
    QUERY_INTERFACE(iid, obj, ITelemetryPoll::iid, ITelemetryPoll)
    QUERY_INTERFACE(iid, obj, IEditController::iid, IEditController)
    QUERY_INTERFACE(iid, obj, IEditController2::iid, IEditController2)
    // IEditController derives from IPluginBase too; answer the one the base classes answer.
    if (FUnknownPrivate::iidEqual(iid, IPluginBase::iid)) {
        addRef();
        *obj = static_cast<IPluginBase*>(static_cast<ComponentBase*>(this));
        return kResultOk;
    }
    QUERY_INTERFACE(iid, obj, IConnectionPoint::iid, IConnectionPoint)
    return EditController::queryInterface(iid, obj);
}

tresult PLUGIN_API Controller::initialize(FUnknown* context)
{
    const tresult result = EditController::initialize(context);
    if (result != kResultOk)
        return result;
    // A second initialize without terminate must not register the parameters twice.
    if (parameters.getParameterCount() > 0)
        return kResultFalse;
    try {
        registerParameters();
    } catch (...) {
        parameters.removeAll();
        return kOutOfMemory;
    }
    return kResultOk;
}

void Controller::registerParameters()
{
    for (int id = 0; id < kExternalKey; ++id) {
        const auto& row = params[id];
        parameters.addParameter(new RangeParameter(sdkText(row.title), id, sdkText(row.units), row.minimum, row.maximum,
                                                   row.defaultPlain, row.stepCount, Vst::ParameterInfo::kCanAutomate));
    }
    parameters.addParameter(
        new SwitchParameter(sdkText(params[kExternalKey].title), kExternalKey, Vst::ParameterInfo::kCanAutomate));
    parameters.addParameter(new SwitchParameter(sdkText(params[kBypass].title), kBypass,
                                                Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass));
    parameters.addParameter(new KeyLowCutParameter(kKeyLowCut, Vst::ParameterInfo::kCanAutomate));

    // Automatable but not flagged as a list: hosts show it as a two-position switch.
    auto* style = new StringListParameter(sdkText(params[kStyle].title), kStyle, sdkText(params[kStyle].units),
                                          Vst::ParameterInfo::kCanAutomate);
    parameters.addParameter(style);
    style->appendString(sdkText(u"Clean"));
    style->appendString(sdkText(u"Level"));
}

tresult PLUGIN_API Controller::disconnect(IConnectionPoint* other)
{
    const tresult result = EditController::disconnect(other);
    if (result == kResultOk)
        telemetry.forgetPeer();
    return result;
}

tresult PLUGIN_API Controller::notify(IMessage* message)
{
    if (visual::Receiver::isAnswer(message))
        return telemetry.receiveAnswer(message);
    return EditController::notify(message);
}

void PLUGIN_API Controller::queueOpened(DataExchangeUserContextID userContextID, uint32 blockSize,
                                        TBool& dispatchOnBackgroundThread)
{
    telemetry.queueOpened(userContextID, blockSize, dispatchOnBackgroundThread);
}

void PLUGIN_API Controller::queueClosed(DataExchangeUserContextID userContextID)
{
    telemetry.queueClosed(userContextID);
}

void PLUGIN_API Controller::onDataExchangeBlocksReceived(DataExchangeUserContextID userContextID, uint32 numBlocks,
                                                         DataExchangeBlock* blocks, TBool onBackgroundThread)
{
    telemetry.blocksReceived(userContextID, numBlocks, blocks, onBackgroundThread);
}

tresult PLUGIN_API Controller::setComponentState(IBStream* state)
{
    Settings values{};
    if (state == nullptr || !read(state, values))
        return kResultFalse;
    for (int id = 0; id < parameterCount; ++id)
        EditController::setParamNormalized(id, values[id]);
    return kResultOk;
}

tresult PLUGIN_API Controller::setState(IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;
    return readSlots(state, slots) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API Controller::getState(IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;
    return writeSlots(state, slots) ? kResultOk : kResultFalse;
}

IPlugView* PLUGIN_API Controller::createView(FIDString name)
{
    // One editor per controller at a time, and only the standard editor view.
    if (editorOpen || name == nullptr || std::strcmp(name, ViewType::kEditor) != 0)
        return nullptr;
    IPlugView* view = openEditor();
    if (view != nullptr)
        editorOpen = true;
    return view;
}

IPlugView* Controller::openEditor()
{
    try {
        return createEditorView(this, slots, &Controller::poll, &Controller::closed);
    } catch (...) {
        return nullptr;
    }
}

tresult PLUGIN_API Controller::getParameterInfo(int32 paramIndex, Vst::ParameterInfo& info)
{
    if (paramIndex < 0 || paramIndex >= parameters.getParameterCount())
        return kResultFalse;
    return EditController::getParameterInfo(paramIndex, info);
}

tresult PLUGIN_API Controller::getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string)
{
    if (string == nullptr)
        return kInvalidArgument;
    string[0] = 0;
    if (getParameterObject(tag) == nullptr)
        return kResultFalse;
    try {
        // The editor's own value text, so host controls and automation lanes read as the dials do.
        const std::string text = editor::hostValueText(static_cast<int>(tag), insideUnitRange(valueNormalized));
        const std::size_t length = std::min(text.size(), std::size_t{127});
        for (std::size_t i = 0; i < length; ++i)
            string[i] = static_cast<TChar>(static_cast<unsigned char>(text[i]));
        string[length] = 0;
    } catch (...) {
        string[0] = 0;
        return kResultFalse;
    }
    return kResultTrue;
}

tresult PLUGIN_API Controller::getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized)
{
    if (string == nullptr)
        return kInvalidArgument;
    Parameter* parameter = getParameterObject(tag);
    if (parameter == nullptr)
        return kResultFalse;
    std::optional<double> plain;
    try {
        // Value texts are plain ASCII; anything else, or no end within a String128, is not one.
        std::string text;
        for (int i = 0;; ++i) {
            if (i == 128 || string[i] > 0x7E)
                return kResultFalse;
            if (string[i] == 0)
                break;
            text.push_back(static_cast<char>(string[i]));
        }
        plain = editor::plainValueOfText(static_cast<int>(tag), text);
    } catch (...) {
        return kResultFalse;
    }
    if (!plain)
        return kResultFalse;
    // The parameter's own conversion snaps Key Low Cut to its 10 Hz steps.
    const ParamValue normalized = parameter->toNormalized(*plain);
    if (!std::isfinite(normalized))
        return kResultFalse;
    valueNormalized = std::clamp(normalized, 0.0, 1.0);
    return kResultTrue;
}

ParamValue PLUGIN_API Controller::normalizedParamToPlain(ParamID tag, ParamValue valueNormalized)
{
    return EditController::normalizedParamToPlain(tag, insideUnitRange(valueNormalized));
}

tresult PLUGIN_API Controller::setParamNormalized(ParamID tag, ParamValue value)
{
    // The parameter clamps into 0..1 but would keep NaN.
    if (std::isnan(value))
        return kInvalidArgument;
    return EditController::setParamNormalized(tag, value);
}

} // namespace olventra::vst3
