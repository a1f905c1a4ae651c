/*
 * Builds the Windows Editor and returns it as an IPlugView; an exception from its constructor
 * passes to the caller.
 */
#include "editor/editor_view_factory.h"

#include "platform/win32/editor_view/win32_editor_view.h"

namespace olventra::vst3 {

Steinberg::IPlugView* createEditorView(Steinberg::Vst::EditController* controller, Slots& slots,
                                       EditorCore::PollFunction poll, ClosedFunction closed)
{
    return new Editor(controller, slots, poll, closed);
}

} // namespace olventra::vst3
