#pragma once

#include <windows.h>

namespace olventra::vst3 {

// Where keys the editor does not use go, so the host's shortcuts and its transport (Space) keep
// working while the editor has the keyboard focus: the direct parent, except in FL Studio,
// which listens on its main window (the root owner, else the root). Only windows of this process
// qualify; null when there is none.
HWND transportWindow(HWND editorWindow);

// The host process is FL Studio (FL64.exe or FL.exe); decided once per process.
bool runningInsideFlStudio();

} // namespace olventra::vst3
