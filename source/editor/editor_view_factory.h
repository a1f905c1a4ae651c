#pragma once

#include "editor/editor_core.h"

#include "pluginterfaces/gui/iplugview.h"

namespace Steinberg::Vst {
class EditController;
}

namespace olventra::vst3 {

using ClosedFunction = void (*)(Steinberg::Vst::EditController*);

// The plug-in's view for this platform's window system, defined beside that window system; the
// controller builds its editor through this alone. Takes a reference to the controller for the
// view's life; `closed` is told when the view is destroyed. Throws when the view cannot be built.
Steinberg::IPlugView* createEditorView(Steinberg::Vst::EditController* controller, Slots& slots,
                                       EditorCore::PollFunction poll, ClosedFunction closed);

} // namespace olventra::vst3
