// No editor on this platform yet: the controller offers hosts no view, and they show their own
// generic controls for the parameters instead.
#include "editor/editor_view_factory.h"

namespace olventra::vst3 {

Steinberg::IPlugView* createEditorView(Steinberg::Vst::EditController*, Slots&, EditorCore::PollFunction,
                                       ClosedFunction)
{
    return nullptr;
}

} // namespace olventra::vst3
