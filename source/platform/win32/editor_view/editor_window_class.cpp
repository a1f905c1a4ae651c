#include "platform/win32/editor_view/editor_window_class.h"

namespace olventra::vst3 {

std::mutex EditorWindowClass::classLock_;
int EditorWindowClass::classUsers_ = 0;

bool EditorWindowClass::acquire(HINSTANCE module, WNDPROC procedure)
{
    const std::lock_guard lock(classLock_);
    if (classUsers_ == 0) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = module;
        // IDC_ARROW is a resource number, spelled narrow without UNICODE.
        windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.lpszClassName = name;
        if (::RegisterClassExW(&windowClass) == 0)
            return false;
    }
    ++classUsers_;
    return true;
}

void EditorWindowClass::release(HINSTANCE module)
{
    const std::lock_guard lock(classLock_);
    if (classUsers_ > 0 && --classUsers_ == 0)
        ::UnregisterClassW(name, module);
}

} // namespace olventra::vst3
