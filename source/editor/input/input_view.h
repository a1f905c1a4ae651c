#pragma once

#include "editor/layout/layout.h"

#include <cstdint>
#include <string>

namespace olventra::vst3 {

class EditHistory;

// What the editor's input (editor/input/editor_input.h) shows: its menus, the typed value, the keyboard
// focus, the open overlays and the dial being dragged. The input is its only writer; the painter
// and the timer step read it.
struct InputView {
    // The open context menu: its owner (a parameter, the graph or a header menu, -1 for none),
    // the highlighted row, its top-left corner in design units and whether the host adds rows.
    int menuFor = -1;
    int menuRow = -1;
    float menuX = 0.0f;
    float menuY = 0.0f;
    bool hostMenu = false;
    // The typed value entry, shown in place of the menu's rows.
    bool numericMode = false;
    bool numericSelected = false;
    std::string numericText;

    int focus = editor::noControl;
    bool helpOpen = false;
    bool advancedOpen = false;

    // The dragged dial (-1 for none), when the drag began on the editor's clock and its value then.
    int dragParam = -1;
    std::uint64_t dragStartTime = 0;
    double dragStartValue = 0.0;

    // Modal keys held down (editor/input/key_modal.h).
    std::uint32_t heldKeys = 0;
    // The edit history while the input runs (menus grey out undo and redo by it).
    const EditHistory* history = nullptr;
};

} // namespace olventra::vst3
