#include "platform/win32/dialog_file_chooser.h"

#include "platform/win32/item_dialog.h"

#include <mutex>
#include <string>
#include <utility>

namespace olventra::platform {

// One dialog, shared by its thread and, until it cancels or takes the answer, its chooser.
struct DialogJob {
    ChooserRequest request;
    DialogFileChooser::Dialog dialog;
    std::mutex lock;
    HWND notify = nullptr; // null once the owner stopped listening
    bool finished = false;
    ChooserAnswer answer;
    DWORD threadId = 0;
};

namespace {

struct ThreadStart {
    std::shared_ptr<DialogJob> job;
    HMODULE module = nullptr;
};

BOOL CALLBACK closeThreadWindow(HWND window, LPARAM)
{
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

} // namespace

DialogFileChooser::DialogFileChooser(Dialog dialog) : dialog_(std::move(dialog))
{
    if (!dialog_)
        dialog_ = showItemDialog;
}

DialogFileChooser::~DialogFileChooser()
{
    cancel();
}

void DialogFileChooser::setNotifyWindow(HWND window)
{
    notify_ = window;
    if (job_ != nullptr) {
        const std::lock_guard lock(job_->lock);
        job_->notify = window;
    }
}

namespace {

// The dialog's thread. It keeps the module loaded until its last instruction, which frees it.
DWORD WINAPI runDialog(void* parameter);

} // namespace

bool DialogFileChooser::start(const ChooserRequest& request, Completion done)
{
    if (job_ != nullptr || !done)
        return false;
    auto job = std::make_shared<DialogJob>();
    job->request = request;
    job->dialog = dialog_;
    job->notify = notify_;
    auto* start = new ThreadStart{};
    start->job = job;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&runDialog),
                              &start->module)) {
        delete start;
        return false;
    }
    DWORD threadId = 0;
    HANDLE thread = ::CreateThread(nullptr, 0, runDialog, start, 0, &threadId);
    if (thread == nullptr) {
        ::FreeLibrary(start->module);
        delete start;
        return false;
    }
    ::CloseHandle(thread);
    {
        const std::lock_guard lock(job->lock);
        job->threadId = threadId;
    }
    job_ = std::move(job);
    done_ = std::move(done);
    return true;
}

void DialogFileChooser::cancel()
{
    if (job_ == nullptr)
        return;
    DWORD threadId = 0;
    {
        const std::lock_guard lock(job_->lock);
        job_->notify = nullptr;
        threadId = job_->finished ? 0 : job_->threadId;
    }
    // The dialog closes as cancelled; should it not be up yet, it stays until the user closes it,
    // and its answer goes nowhere.
    if (threadId != 0)
        ::EnumThreadWindows(threadId, closeThreadWindow, 0);
    job_.reset();
    done_ = nullptr;
}

void DialogFileChooser::poll()
{
    if (job_ == nullptr)
        return;
    ChooserAnswer answer;
    {
        const std::lock_guard lock(job_->lock);
        if (!job_->finished)
            return;
        answer = std::move(job_->answer);
    }
    job_.reset();
    // Taken first: the completion may start the next chooser.
    const Completion done = std::exchange(done_, nullptr);
    done(answer);
}

namespace {

DWORD WINAPI runDialog(void* parameter)
{
    auto* start = static_cast<ThreadStart*>(parameter);
    const HMODULE module = start->module;
    {
        const std::shared_ptr<DialogJob> job = std::move(start->job);
        delete start;
        ChooserAnswer answer{ChooserResult::failed, {}};
        const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        if (SUCCEEDED(com)) {
            try {
                answer = job->dialog(job->request);
            } catch (...) {
                answer = {ChooserResult::failed, {}};
            }
            ::CoUninitialize();
        }
        HWND notify = nullptr;
        {
            const std::lock_guard lock(job->lock);
            job->answer = std::move(answer);
            job->finished = true;
            notify = job->notify;
        }
        if (notify != nullptr)
            ::PostMessageW(notify, DialogFileChooser::answerMessage, 0, 0);
    }
    ::FreeLibraryAndExitThread(module, 0);
}

} // namespace

} // namespace olventra::platform
