#pragma once

#include <windows.h>

#include <mutex>

namespace olventra::vst3 {

// The editors' window class, registered once for all the editors of the process: the first one
// to open registers it, the last one to close unregisters it (so the module can go after).
class EditorWindowClass
{
public:
    static constexpr const wchar_t* name = L"BRIMaudioOlventraEditor";

    // Counts one more user, registering the class with `procedure` under `module` for the first.
    // False (nothing counted) when the class cannot be registered.
    static bool acquire(HINSTANCE module, WNDPROC procedure);
    // Counts one user less; the last one unregisters the class.
    static void release(HINSTANCE module);

private:
    static std::mutex classLock_;
    static int classUsers_;
};

} // namespace olventra::vst3
