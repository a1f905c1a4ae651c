#pragma once

#include "platform/file_chooser.h"

#include <windows.h>

#include <functional>
#include <memory>

namespace olventra::platform {

struct DialogJob;

// The file chooser on Windows. The common item dialogs run a modal loop of their own, which the
// host's UI thread must never run for us, so each dialog runs on a short-lived thread of its own
// (a COM apartment of its own) that touches nothing of the editor. Its answer is kept for the
// UI thread, and a notice posted to the window given with setNotifyWindow: its window procedure
// (and, should the notice be lost, its timer) calls poll(), which calls the completion there.
// The thread holds the module while it runs, so the host may unload the plug-in meanwhile.
class DialogFileChooser final : public FileChooser
{
public:
    // Runs on the dialog's thread, which has COM set up: shows the chooser and returns how it
    // ended.
    using Dialog = std::function<ChooserAnswer(const ChooserRequest& request)>;

    // The notice posted to the notify window when an answer waits.
    static constexpr UINT answerMessage = WM_APP + 407;

    // `dialog` null: the common item dialogs (showItemDialog).
    explicit DialogFileChooser(Dialog dialog = {});
    // An open dialog is cancelled: see cancel().
    ~DialogFileChooser() override;
    DialogFileChooser(const DialogFileChooser&) = delete;
    DialogFileChooser& operator=(const DialogFileChooser&) = delete;

    void setNotifyWindow(HWND window);

    bool start(const ChooserRequest& request, Completion done) override;
    bool running() const override { return job_ != nullptr; }
    // Its answer is dropped, and its windows are asked to close; the thread ends by itself.
    void cancel() override;

    // Calls the completion when the answer has come (on the UI thread).
    void poll();

private:
    Dialog dialog_;
    HWND notify_ = nullptr;
    std::shared_ptr<DialogJob> job_;
    Completion done_;
};

} // namespace olventra::platform
