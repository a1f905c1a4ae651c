// The bank shared by processes on Windows: a writer killed (TerminateProcess) at any point of its
// save leaves the old or the new complete bank, never a torn or lost one, and the next save clears
// what it left; two processes saving at once both keep every preset. The writers are this program
// started again for one case, told their part through the environment.
#include "presets/bank_store.h"

#include "bank_bytes.h"
#include "platform/file_atomic_write.h"
#include "presets/preset_status.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace olventra::presets {
namespace {

using platform::WriteStep;
using testing::asciiName;
using testing::Bytes;
using testing::distinctSettings;
using testing::readFileBytes;
using testing::version4Bank;

// What a started writer is to do, and the event it signals.
constexpr const wchar_t* roleVariable = L"OLVENTRA_TEST_BANK_WRITER_ROLE";
constexpr const wchar_t* eventVariable = L"OLVENTRA_TEST_BANK_WRITER_EVENT";

std::wstring variable(const wchar_t* name)
{
    wchar_t value[1024] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// A writer process: this program again, running only the writer case below. The data folder
// (%LOCALAPPDATA%) and the role reach it through the environment it inherits.
class WriterProcess
{
public:
    WriterProcess(const std::wstring& role, const std::wstring& event)
    {
        wchar_t program[MAX_PATH] = {};
        if (::GetModuleFileNameW(nullptr, program, MAX_PATH) == 0)
            return;
        std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --gtest_filter=Win32BankWriter.PlaysItsRole";
        ::SetEnvironmentVariableW(roleVariable, role.c_str());
        ::SetEnvironmentVariableW(eventVariable, event.c_str());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        if (::CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &child)) {
            ::CloseHandle(child.hThread);
            process_ = child.hProcess;
        }
        ::SetEnvironmentVariableW(roleVariable, nullptr);
        ::SetEnvironmentVariableW(eventVariable, nullptr);
    }
    ~WriterProcess()
    {
        if (process_ == nullptr)
            return;
        if (::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT)
            ::TerminateProcess(process_, 1);
        ::WaitForSingleObject(process_, 60000);
        ::CloseHandle(process_);
    }
    WriterProcess(const WriterProcess&) = delete;
    WriterProcess& operator=(const WriterProcess&) = delete;

    HANDLE handle() const { return process_; }

    // Its exit code once it has ended within a minute; STILL_ACTIVE if it has not.
    DWORD exitCode() const
    {
        DWORD code = STILL_ACTIVE;
        if (::WaitForSingleObject(process_, 60000) == WAIT_OBJECT_0)
            ::GetExitCodeProcess(process_, &code);
        return code;
    }

private:
    HANDLE process_ = nullptr;
};

class Event
{
public:
    explicit Event(const std::wstring& name) : handle_(::CreateEventW(nullptr, TRUE, FALSE, name.c_str())) {}
    ~Event() { ::CloseHandle(handle_); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    HANDLE handle() const { return handle_; }

private:
    HANDLE handle_;
};

std::wstring eventName(const std::string& what)
{
    return L"olventra-bank-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::wstring(what.begin(), what.end());
}

// --- The writer's side ------------------------------------------------------------------------

WriteStep stoppingStep = WriteStep::created;
HANDLE reachedEvent = nullptr;

// Tells the test that the save has reached the step and waits there to be killed.
bool stopAtChosenStep(WriteStep step)
{
    if (step == stoppingStep) {
        ::SetEvent(reachedEvent);
        ::Sleep(INFINITE);
    }
    return true;
}

constexpr int savesPerProcess = 12;

// Run only as a writer started by the cases below: "stop N" saves "New" and stops at step N;
// "save SIDE" waits for the event, then saves SIDE 0 .. SIDE 11, trying again while the bank
// is busy as the editor does on its timer.
TEST(Win32BankWriter, PlaysItsRole)
{
    const std::wstring role = variable(roleVariable);
    const std::wstring event = variable(eventVariable);
    if (role.empty() || event.empty())
        GTEST_SKIP() << "only as a writer process of another case";
    const HANDLE signal = ::OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, event.c_str());
    ASSERT_NE(signal, nullptr);
    if (role.rfind(L"stop ", 0) == 0) {
        stoppingStep = static_cast<WriteStep>(std::stoi(role.substr(5)));
        reachedEvent = signal;
        platform::setWriteStepHookForTesting(stopAtChosenStep);
        BankStore store;
        store.saveBank(u"New", distinctSettings(2));
        FAIL() << "the save did not reach its step";
    }
    ASSERT_EQ(role.rfind(L"save ", 0), 0u);
    const std::string side(role.begin() + 5, role.end());
    ASSERT_EQ(::WaitForSingleObject(signal, 60000), WAIT_OBJECT_0);
    BankStore store;
    store.loadBank(); // as an editor does when it opens, without the lock
    for (int i = 0; i < savesPerProcess; ++i) {
        const std::u16string name = asciiName(side + " " + std::to_string(i));
        BankOutcome outcome = store.saveBank(name, distinctSettings(i));
        for (int retry = 0; outcome.busy && retry < 5000; ++retry) {
            ::Sleep(1);
            outcome = store.saveBank(name, distinctSettings(i));
        }
        EXPECT_EQ(outcome.status, status::saved) << side << " " << i;
    }
    ::CloseHandle(signal);
}

// --- The cases --------------------------------------------------------------------------------

class Win32BankProcessesTest : public ::testing::Test
{
protected:
    testing::TemporaryDataHome home;
};

const char* stepName(WriteStep step)
{
    switch (step) {
    case WriteStep::created:
        return "created";
    case WriteStep::written:
        return "written";
    case WriteStep::synced:
        return "synced";
    case WriteStep::closed:
        return "closed";
    case WriteStep::renaming:
        return "renaming";
    case WriteStep::renamed:
        return "renamed";
    }
    return "?";
}

TEST_F(Win32BankProcessesTest, AWriterKilledAtAnyStepLeavesACompleteBankAndTheNextSaveClearsUp)
{
    const Bytes oldBank = version4Bank({{distinctSettings(1), u"Old"}});
    const Bytes newBank = version4Bank({{distinctSettings(1), u"Old"}, {distinctSettings(2), u"New"}});
    struct KillPoint {
        WriteStep step;
        bool published; // the new bank is in place
    };
    const KillPoint points[] = {
        {WriteStep::created, false}, {WriteStep::written, false},  {WriteStep::synced, false},
        {WriteStep::closed, false},  {WriteStep::renaming, false}, {WriteStep::renamed, true},
    };
    for (const KillPoint& point : points) {
        const char* at = stepName(point.step);
        testing::writeFileBytes(home.bankFile(4), oldBank);
        const Event reached(eventName(std::string("reached-") + at));
        const WriterProcess writer(L"stop " + std::to_wstring(static_cast<int>(point.step)),
                                   eventName(std::string("reached-") + at));
        ASSERT_NE(writer.handle(), nullptr) << at;
        const HANDLE reachedOrGone[] = {reached.handle(), writer.handle()};
        ASSERT_EQ(::WaitForMultipleObjects(2, reachedOrGone, FALSE, 60000), WAIT_OBJECT_0)
            << "the writer reached " << at;
        ASSERT_TRUE(::TerminateProcess(writer.handle(), 9)) << at;
        ASSERT_EQ(writer.exitCode(), 9u) << at;

        EXPECT_EQ(readFileBytes(home.bankFile(4)), point.published ? newBank : oldBank) << at;
        BankStore reader;
        EXPECT_TRUE(reader.loadBank()) << at;
        EXPECT_EQ(testing::filesContaining(home.bankFolder(), ".tmp-").size(), point.published ? 0u : 1u)
            << "the killed save's temporary file, " << at;

        // The lock died with the writer, and its temporary file goes with the next save.
        BankStore next;
        const BankOutcome outcome = next.saveBank(u"Next", distinctSettings(3));
        EXPECT_EQ(outcome.status, status::saved) << at;
        EXPECT_FALSE(outcome.busy) << at;
        EXPECT_TRUE(testing::filesContaining(home.bankFolder(), ".tmp-").empty()) << at;
        std::vector<std::u16string> names{u"Old"};
        if (point.published)
            names.push_back(u"New");
        names.push_back(u"Next");
        EXPECT_EQ(next.userNames(), names) << at;
    }
}

TEST_F(Win32BankProcessesTest, TwoProcessesSavingAtOnceKeepEveryPreset)
{
    const Event go(eventName("go"));
    const WriterProcess left(L"save Left", eventName("go"));
    const WriterProcess right(L"save Right", eventName("go"));
    ASSERT_TRUE(left.handle() != nullptr && right.handle() != nullptr);
    ::SetEvent(go.handle()); // both start together
    EXPECT_EQ(left.exitCode(), 0u) << "every save of the left writer succeeded";
    EXPECT_EQ(right.exitCode(), 0u) << "every save of the right writer succeeded";

    BankStore store;
    ASSERT_TRUE(store.loadBank());
    EXPECT_EQ(store.userPresetCount(), 2 * savesPerProcess);
    for (int i = 0; i < savesPerProcess; ++i) {
        for (const char* side : {"Left ", "Right "}) {
            const std::u16string name = asciiName(side + std::to_string(i));
            EXPECT_NE(std::find(store.userNames().begin(), store.userNames().end(), name), store.userNames().end())
                << side << i << " was lost";
        }
    }
}

} // namespace
} // namespace olventra::presets
