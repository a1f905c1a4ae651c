// The Windows file chooser: each dialog on a thread of its own, its answer delivered on the UI
// thread through the notify window's message loop (or a poll), never after a cancel; and the
// common item dialogs themselves under Wine, found by their titles and closed.
#include "platform/win32/dialog_file_chooser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using olventra::platform::ChooserAnswer;
using olventra::platform::ChooserMode;
using olventra::platform::ChooserRequest;
using olventra::platform::ChooserResult;
using olventra::platform::DialogFileChooser;

// The chooser that noticeProc polls, not owned here. With null, an answer message falls through to
// the default window procedure.
DialogFileChooser* noticeTarget = nullptr;

// The message serves only as a wake-up: its parameters are ignored, and poll() runs the callback.
// Windows calls this procedure on the thread that created the window, which is how the answer gets
// to the UI thread.
LRESULT CALLBACK noticeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == DialogFileChooser::answerMessage && noticeTarget != nullptr) {
        noticeTarget->poll();
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// A window of this thread that hands the chooser's notices to `noticeTarget`.
class NoticeWindow
{
public:
    NoticeWindow()
    {
        // Several tests build this window, so the class may already be registered. The
        // registration's result is not looked at; the creation below works with the class
        // registered earlier, and the tests that need the window check handle().
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = noticeProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"OlventraChooserNotices";
        ::RegisterClassExW(&windowClass);
        // Without WS_VISIBLE the window stays hidden; it exists to receive messages.
        window_ = ::CreateWindowExW(0, L"OlventraChooserNotices", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                    windowClass.hInstance, nullptr);
    }
    ~NoticeWindow()
    {
        ::DestroyWindow(window_);
        noticeTarget = nullptr;
    }
    HWND handle() const { return window_; }

private:
    HWND window_ = nullptr;
};

// Dispatches this thread's messages until `done` or the time runs out.
template <class Done>
bool pumpUntil(Done done, std::chrono::milliseconds limit = 10s)
{
    // The condition is tested before the clock, so one that already holds succeeds whatever the
    // limit. Each round empties the message queue and then sleeps 2 ms, which keeps the wait from
    // spinning.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        MSG message{};
        // The null window takes messages for all windows of this thread, and PeekMessageW returns
        // at once when the queue is empty.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The condition is never met, so this runs for the whole duration. Tests use it to give an
// unwanted answer time to show up before they check that none did.
void pumpFor(std::chrono::milliseconds duration)
{
    pumpUntil([] { return false; }, duration);
}

// The item dialog test finds the windows by these titles, so its wide strings must be kept equal
// to them.
const ChooserRequest importRequest{
    ChooserMode::openFile, "Import OLVENTRA preset", {{"OLVENTRA preset (*.opreset)", "*.opreset"}}};
const ChooserRequest exportRequest{
    ChooserMode::saveFile, "Export OLVENTRA preset to a new file", {{"OLVENTRA preset (*.opreset)", "*.opreset"}}};

TEST(Win32FileChooser, AnswerArrivesOnTheUiThreadThroughTheWindowOnce)
{
    NoticeWindow window;
    ASSERT_NE(window.handle(), nullptr);
    // Atomic because the dialog function writes it on its own thread. `asked` is a plain value: it
    // is written before that function returns its answer and read after the answer has been
    // delivered.
    std::atomic<DWORD> dialogThread{0};
    std::optional<ChooserRequest> asked;
    DialogFileChooser chooser([&](const ChooserRequest& request) {
        dialogThread = ::GetCurrentThreadId();
        asked = request;
        return ChooserAnswer{ChooserResult::chosen, "C:\\presets\\Vox A.opreset"};
    });
    noticeTarget = &chooser;
    chooser.setNotifyWindow(window.handle());

    int calls = 0;
    DWORD answeredOn = 0;
    ChooserAnswer answer;
    ASSERT_TRUE(chooser.start(exportRequest, [&](const ChooserAnswer& got) {
        ++calls;
        answeredOn = ::GetCurrentThreadId();
        answer = got;
    }));
    EXPECT_EQ(calls, 0); // never from inside start
    EXPECT_TRUE(chooser.running());
    // One dialog at a time: a second start returns false while the first runs, and its callback
    // must not be called.
    EXPECT_FALSE(chooser.start(importRequest, [](const ChooserAnswer&) { FAIL() << "second chooser answered"; }));

    ASSERT_TRUE(pumpUntil([&] { return calls > 0; }));
    // Goes on pumping after the first answer, so that a second delivery would be counted.
    pumpFor(50ms);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(answeredOn, ::GetCurrentThreadId());
    EXPECT_NE(dialogThread.load(), ::GetCurrentThreadId());
    EXPECT_EQ(answer.result, ChooserResult::chosen);
    EXPECT_EQ(answer.path, "C:\\presets\\Vox A.opreset");
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(asked->title, exportRequest.title);
    EXPECT_EQ(asked->mode, ChooserMode::saveFile);
    EXPECT_FALSE(chooser.running());
}

TEST(Win32FileChooser, WithoutANoticePollDeliversTheAnswer)
{
    // No notify window is set here, so the answer has to wait in the chooser until poll() fetches
    // it.
    std::atomic<bool> returned{false};
    DialogFileChooser chooser([&](const ChooserRequest&) {
        returned = true;
        return ChooserAnswer{ChooserResult::failed, {}};
    });
    std::optional<ChooserResult> result;
    ASSERT_TRUE(chooser.start(importRequest, [&](const ChooserAnswer& got) { result = got.result; }));
    ASSERT_TRUE(pumpUntil([&] { return returned.load(); }));
    // `returned` is set just before the dialog function returns; the pause lets the chooser's
    // thread store the answer, which still must not be delivered by itself.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(result.has_value());
    chooser.poll();
    EXPECT_EQ(result, ChooserResult::failed);
}

// A dialog the user still has open when the editor cancels it, or goes away with the editor:
// its answer, given later, is never delivered.
TEST(Win32FileChooser, CancelledOrDestroyedWhileOpenNeverAnswers)
{
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "cancelled");
        NoticeWindow window;
        // A manual-reset event plays the user: the dialog function stays blocked until it is set,
        // or for ten seconds at most.
        HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // Shared and captured by value, because the dialog function can outlive the chooser that
        // started it.
        auto returned = std::make_shared<std::atomic<bool>>(false);
        auto chooser = std::make_unique<DialogFileChooser>([release, returned](const ChooserRequest&) {
            ::WaitForSingleObject(release, 10000);
            *returned = true;
            return ChooserAnswer{ChooserResult::chosen, "C:\\late.opreset"};
        });
        noticeTarget = chooser.get();
        chooser->setNotifyWindow(window.handle());
        int calls = 0;
        ASSERT_TRUE(chooser->start(importRequest, [&](const ChooserAnswer&) { ++calls; }));
        if (destroy) {
            // Cleared first, so a notice still in the queue cannot make noticeProc poll the
            // destroyed chooser.
            noticeTarget = nullptr;
            chooser.reset();
        } else {
            chooser->cancel();
            EXPECT_FALSE(chooser->running());
        }
        ::SetEvent(release);
        // First the dialog function returns its late answer, then 100 ms of pumping lets any
        // notice of it through before the count is checked.
        ASSERT_TRUE(pumpUntil([&] { return returned->load(); }));
        pumpFor(100ms);
        if (chooser != nullptr)
            chooser->poll();
        EXPECT_EQ(calls, 0);
        if (chooser != nullptr) { // a new one starts after the cancel
            // The event is still set, so this second dialog function returns at once and its
            // answer brings `calls` from 0 to 1.
            EXPECT_TRUE(chooser->start(importRequest, [&](const ChooserAnswer&) { ++calls; }));
            ASSERT_TRUE(pumpUntil([&] { return calls == 1; }));
        }
        ::CloseHandle(release);
    }
}

// The top-level window of another thread of this process titled `title`, or null.
HWND dialogTitled(const wchar_t* title)
{
    // FindWindowW searches the windows of all processes, so the match is checked for its owner.
    // The call that returns the thread also fills in `process`, which is why the process is
    // compared last.
    HWND found = ::FindWindowW(nullptr, title);
    DWORD process = 0;
    if (found != nullptr && ::GetWindowThreadProcessId(found, &process) != ::GetCurrentThreadId() &&
        process == ::GetCurrentProcessId())
        return found;
    return nullptr;
}

TEST(Win32FileChooser, ItemDialogsShowTheTitlesAndCloseAsCancelled)
{
    struct Case {
        const ChooserRequest* request;
        const wchar_t* title;
        bool cancelByChooser; // else the user closes the dialog
    };
    const Case cases[] = {
        {&importRequest, L"Import OLVENTRA preset", false},
        {&exportRequest, L"Export OLVENTRA preset to a new file", false},
        {&importRequest, L"Import OLVENTRA preset", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request->title + (c.cancelByChooser ? " (cancelled by the editor)" : ""));
        NoticeWindow window;
        // Given no dialog function, the chooser shows the real item dialogs.
        DialogFileChooser chooser;
        noticeTarget = &chooser;
        chooser.setNotifyWindow(window.handle());
        std::optional<ChooserAnswer> answer;
        ASSERT_TRUE(chooser.start(*c.request, [&](const ChooserAnswer& got) { answer = got; }));
        HWND dialog = nullptr;
        // The condition also stores the handle it finds, for the closing step below.
        ASSERT_TRUE(pumpUntil([&] { return (dialog = dialogTitled(c.title)) != nullptr; }, 20s));
        // The UI thread stays free while the dialog is up.
        pumpFor(100ms);
        EXPECT_FALSE(answer.has_value());
        if (c.cancelByChooser) {
            chooser.cancel();
            // cancel() has to close the dialog as well as drop its answer, so the window itself
            // must disappear.
            EXPECT_TRUE(pumpUntil([&] { return !::IsWindow(dialog); }));
            pumpFor(100ms);
            EXPECT_FALSE(answer.has_value());
        } else {
            ::PostMessageW(dialog, WM_CLOSE, 0, 0);
            // A dialog closed by the user does answer, with `cancelled`; one cancelled through the
            // chooser calls nothing back.
            ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
            EXPECT_EQ(answer->result, ChooserResult::cancelled);
        }
    }
}

} // namespace
