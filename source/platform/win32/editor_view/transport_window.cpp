#include "platform/win32/editor_view/transport_window.h"

#include <cwchar>
#include <string>

namespace olventra::vst3 {
namespace {

bool ownedByThisProcess(HWND window)
{
    DWORD process = 0;
    return window != nullptr && ::GetWindowThreadProcessId(window, &process) != 0 && process == ::GetCurrentProcessId();
}

bool flStudioExecutable()
{
    std::wstring path(1024, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size())
        return false;
    path.resize(length);
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    return ::_wcsicmp(name.c_str(), L"FL64.exe") == 0 || ::_wcsicmp(name.c_str(), L"FL.exe") == 0;
}

} // namespace

bool runningInsideFlStudio()
{
    static const bool inside = flStudioExecutable();
    return inside;
}

HWND transportWindow(HWND editorWindow)
{
    if (runningInsideFlStudio()) {
        for (const UINT which : {GA_ROOTOWNER, GA_ROOT}) {
            HWND candidate = ::GetAncestor(editorWindow, which);
            if (candidate != editorWindow && ownedByThisProcess(candidate))
                return candidate;
        }
    }
    HWND parent = ::GetParent(editorWindow);
    return ownedByThisProcess(parent) ? parent : nullptr;
}

} // namespace olventra::vst3
