/*
 * Shows the Windows item dialog for one open or save request and turns its outcome into a
 * ChooserAnswer. The request's UTF-8 texts are widened for COM, all settings are made before Show
 * blocks, and the picked path is converted back to UTF-8. COM must already be initialised on the
 * calling thread. A refused setting ends in the failed answer, except GetOptions, which falls back
 * to no flags.
 */
#include "platform/win32/item_dialog.h"

#include <windows.h>

#include <shobjidl.h>

#include <string>
#include <string_view>
#include <vector>

namespace olventra::platform {
namespace {

std::wstring wide(std::string_view utf8)
{
    // MultiByteToWideChar rejects a length of zero, so empty text returns before the measuring
    // call.
    if (utf8.empty())
        return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), length);
    return out;
}

std::string utf8(const wchar_t* text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // With -1 the count includes the terminating zero: "ab" gives 3, an empty text 1 and a failure
    // 0.
    if (length <= 1)
        return {};
    std::string out(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(length - 1));
    return out;
}

// "*.opreset" gives "opreset"; a pattern that names no single extension gives none.
std::wstring extensionOf(std::string_view pattern)
{
    if (pattern.size() < 3 || pattern.substr(0, 2) != "*." || pattern.find_first_of("*?;", 2) != std::string_view::npos)
        return {};
    return wide(pattern.substr(2));
}

// Releases its COM pointer on every return path; null means nothing was obtained.
template <class Interface>
struct Released {
    Interface* pointer = nullptr;
    ~Released()
    {
        if (pointer != nullptr)
            pointer->Release();
    }
};

} // namespace

ChooserAnswer showItemDialog(const ChooserRequest& request)
{
    const bool saving = request.mode == ChooserMode::saveFile;
    Released<IFileDialog> dialog;
    if (FAILED(::CoCreateInstance(saving ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFileDialog, reinterpret_cast<void**>(&dialog.pointer))))
        return {ChooserResult::failed, {}};

    const std::wstring title = wide(request.title);
    std::vector<std::wstring> labels;
    std::vector<std::wstring> patterns;
    for (const ChooserFilter& filter : request.filters) {
        labels.push_back(wide(filter.label));
        patterns.push_back(wide(filter.pattern));
    }
    // The specs borrow pointers into labels and patterns, so both vectors are filled first:
    // growing them later could move the strings.
    std::vector<COMDLG_FILTERSPEC> specs;
    for (std::size_t i = 0; i < labels.size(); ++i)
        specs.push_back({labels[i].c_str(), patterns[i].c_str()});
    FILEOPENDIALOGOPTIONS options = 0;
    if (FAILED(dialog.pointer->GetOptions(&options)))
        options = 0;
    options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR | FOS_DONTADDTORECENT;
    // Without the overwrite prompt, an existing file's name comes back with no question from the
    // dialog.
    if (saving)
        options = (options | FOS_NOREADONLYRETURN) & ~static_cast<FILEOPENDIALOGOPTIONS>(FOS_OVERWRITEPROMPT);
    else
        options |= FOS_FILEMUSTEXIST;
    if (FAILED(dialog.pointer->SetOptions(options)) || FAILED(dialog.pointer->SetTitle(title.c_str())) ||
        (!specs.empty() && FAILED(dialog.pointer->SetFileTypes(static_cast<UINT>(specs.size()), specs.data()))))
        return {ChooserResult::failed, {}};
    if (!request.filters.empty()) {
        // Only the first filter sets the default extension: with "*.opreset", a typed "lead"
        // becomes "lead.opreset".
        const std::wstring extension = extensionOf(request.filters.front().pattern);
        if (!extension.empty() && FAILED(dialog.pointer->SetDefaultExtension(extension.c_str())))
            return {ChooserResult::failed, {}};
    }

    const HRESULT shown = dialog.pointer->Show(nullptr);
    // Cancelling also arrives as a failure code, so it is tested before FAILED.
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED))
        return {ChooserResult::cancelled, {}};
    if (FAILED(shown))
        return {ChooserResult::failed, {}};
    Released<IShellItem> item;
    wchar_t* path = nullptr;
    if (FAILED(dialog.pointer->GetResult(&item.pointer)) ||
        FAILED(item.pointer->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr)
        return {ChooserResult::failed, {}};
    // The path is shell memory, copied here before CoTaskMemFree releases it.
    std::string chosen = utf8(path);
    ::CoTaskMemFree(path);
    // An empty result means the conversion gave nothing, so it is never reported as chosen.
    if (chosen.empty())
        return {ChooserResult::failed, {}};
    return {ChooserResult::chosen, std::move(chosen)};
}

} // namespace olventra::platform
