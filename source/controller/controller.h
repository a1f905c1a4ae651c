#pragma once

#include "controller/telemetry_poll.h"
#include "params/settings.h"
#include "params/state_stream.h"
#include "sdk/data_exchange.h"
#include "telemetry/packet.h"
#include "telemetry/receiver.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

namespace olventra::vst3 {

// The plug-in's edit controller: registers the twelve parameters, mirrors the processor's
// stored settings, keeps the A/B compare slots as its own state and creates the editor. It is
// also the receiving end of the processor's telemetry.
class Controller : public Steinberg::Vst::EditController,
                   public Steinberg::Vst::IDataExchangeReceiver,
                   public ITelemetryPoll
{
public:
    Controller() = default;

    // Class factory entry: a new controller handed out as its IEditController interface.
    static Steinberg::FUnknown* create(void* context);

    // The editor calls this from its destructor so that a new editor may be created.
    static void closed(Steinberg::Vst::EditController* controller);

    // The editor's timer: announces (interest true) or withdraws telemetry interest and fills
    // `out` with the newest packet. True when `out` received a packet that changes the picture.
    static bool poll(Steinberg::Vst::EditController* controller, bool interest, visual::Packet& out);

    // The same poll for hosts that hold only the controller's interfaces.
    Steinberg::tresult PLUGIN_API pollTelemetry(Steinberg::TBool interest, visual::Packet* out) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    REFCOUNT_METHODS(EditController)
    OBJ_METHODS(Controller, EditController)

    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

    // Telemetry blocks from the host's data-exchange queue.
    void PLUGIN_API queueOpened(Steinberg::Vst::DataExchangeUserContextID userContextID, Steinberg::uint32 blockSize,
                                Steinberg::TBool& dispatchOnBackgroundThread) override;
    void PLUGIN_API queueClosed(Steinberg::Vst::DataExchangeUserContextID userContextID) override;
    void PLUGIN_API onDataExchangeBlocksReceived(Steinberg::Vst::DataExchangeUserContextID userContextID,
                                                 Steinberg::uint32 numBlocks, Steinberg::Vst::DataExchangeBlock* blocks,
                                                 Steinberg::TBool onBackgroundThread) override;

    // The SDK's container throws for an index outside the list; a host gets kResultFalse instead.
    Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                   Steinberg::Vst::ParameterInfo& info) override;

    // Host-facing texts are the editor's value texts ("-30.0 dB", "4.0:1", "Off"), and typed text
    // is read back the same way, units optional; values outside 0..1 and unreadable text are
    // guarded against.
    Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID tag,
                                                        Steinberg::Vst::ParamValue valueNormalized,
                                                        Steinberg::Vst::String128 string) override;
    Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID tag, Steinberg::Vst::TChar* string,
                                                        Steinberg::Vst::ParamValue& valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID tag,
                                                                 Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID tag,
                                                     Steinberg::Vst::ParamValue value) override;

    bool editorOpen = false;    // an editor view made by this controller still exists
    visual::Receiver telemetry; // telemetry receive state, under its own lock
    Slots slots;                // A/B compare slots, saved with the controller state

private:
    void registerParameters();
    Steinberg::IPlugView* openEditor();
};

} // namespace olventra::vst3
