/*
 * Checks that userDataFolder() gives LOCALAPPDATA back unchanged when it holds an absolute path,
 * and an empty path otherwise. Each case sets the variable of the test process through a scope
 * guard, calls the function and lets the guard restore the old value.
 */
#include "platform/user_data_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace olventra::platform {
namespace {

// Sets LOCALAPPDATA for one case (nullopt removes it) and puts the previous value back.
class LocalAppData
{
public:
    explicit LocalAppData(const std::optional<std::wstring>& value)
    {
        // Windows limits a variable to 32767 characters, so this buffer also has room for the
        // terminator.
        std::vector<wchar_t> previous(32768);
        const DWORD length = ::GetEnvironmentVariableW(name, previous.data(), static_cast<DWORD>(previous.size()));
        // A length of 0 leaves `saved_` empty, and the destructor then removes the variable.
        if (length > 0 && length < previous.size())
            saved_ = std::wstring(previous.data(), length);
        ::SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
    }
    ~LocalAppData() { ::SetEnvironmentVariableW(name, saved_ ? saved_->c_str() : nullptr); }

private:
    static constexpr const wchar_t* name = L"LOCALAPPDATA";
    std::optional<std::wstring> saved_;
};

struct FolderCase {
    const char* what;
    std::optional<std::wstring> value;
    std::wstring expected; // empty: no folder
};

TEST(Win32UserDataFolder, IsLocalAppDataWhenItIsAUsableAbsoluteFolder)
{
    // `C:AppData` names a drive but no root, so it depends on the current folder of that drive.
    const std::vector<FolderCase> cases = {
        {"absolute", L"C:\\Users\\Ann\\AppData\\Local", L"C:\\Users\\Ann\\AppData\\Local"},
        {"not UTF-8 inside: wide at the API", L"C:\\Users\\J\u00FCrgen \u5F20\\AppData\\Local",
         L"C:\\Users\\J\u00FCrgen \u5F20\\AppData\\Local"},
        {"unset", std::nullopt, L""},
        {"empty", L"", L""},
        {"relative", L"AppData\\Local", L""},
        {"drive-relative", L"C:AppData", L""},
    };
    for (const FolderCase& c : cases) {
        // Named so that it lives through the check; a temporary would restore the variable before
        // the call.
        const LocalAppData set(c.value);
        EXPECT_EQ(userDataFolder().wstring(), c.expected) << c.what;
    }
}

} // namespace
} // namespace olventra::platform
