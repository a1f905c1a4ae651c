/*
 * Answers for two run-loop interfaces from one counted object, which deletes itself when the last
 * reference goes, whether the editor or the host lets go last.
 */
#include "platform/x11/editor_view/run_loop_handler.h"

namespace olventra::vst3 {

using namespace Steinberg;

tresult PLUGIN_API RunLoopHandler::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        addRef();
        *obj = static_cast<Linux::ITimerHandler*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, Linux::IEventHandler::iid)) {
        addRef();
        *obj = static_cast<Linux::IEventHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API RunLoopHandler::release()
{
    // Kept in a local, because references_ is gone once the object has deleted itself.
    const uint32 left = --references_;
    if (left == 0)
        delete this;
    return left;
}

} // namespace olventra::vst3
