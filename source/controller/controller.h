#pragma once

#include "params/settings.h"
#include "params/state_stream.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

namespace olventra::vst3 {

// The plug-in's edit controller: registers the twelve parameters, mirrors the processor's
// stored settings, keeps the A/B compare slots as its own state and creates the editor.
class Controller : public Steinberg::Vst::EditController
{
public:
    Controller() = default;

    // Class factory entry: a new controller handed out as its IEditController interface.
    static Steinberg::FUnknown* create(void* context);

    // The editor calls this from its destructor so that a new editor may be created.
    static void closed(Steinberg::Vst::EditController* controller);

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    REFCOUNT_METHODS(EditController)
    OBJ_METHODS(Controller, EditController)

    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

    // The SDK's container throws for an index outside the list; a host gets kResultFalse instead.
    Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                   Steinberg::Vst::ParameterInfo& info) override;

    // Host-facing texts and values go through the parameter objects; these guard them against
    // values outside 0..1, unreadable text and exceptions from the string conversion.
    Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID tag,
                                                        Steinberg::Vst::ParamValue valueNormalized,
                                                        Steinberg::Vst::String128 string) override;
    Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID tag, Steinberg::Vst::TChar* string,
                                                        Steinberg::Vst::ParamValue& valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID tag,
                                                                 Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID tag,
                                                     Steinberg::Vst::ParamValue value) override;

    bool editorOpen = false; // an editor view made by this controller still exists
    Slots slots;             // A/B compare slots, saved with the controller state

private:
    void registerParameters();
    Steinberg::IPlugView* openEditor();
};

} // namespace olventra::vst3
