#include "platform/user_data_folder.h"

#include "support/temporary_data_home.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace olventra::platform {
namespace {

struct FolderCase {
    const char* label;
    const char* dataHome; // nullptr: unset
    const char* home;
    const char* expected;
};

void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.label;
}

class UserDataFolderTest : public ::testing::TestWithParam<FolderCase>
{
protected:
    testing::TemporaryDataHome restoresEnvironment;
};

TEST_P(UserDataFolderTest, XdgDataHomeWhenAbsoluteElseHome)
{
    const FolderCase& c = GetParam();
    for (const auto& [name, value] : {std::pair{"XDG_DATA_HOME", c.dataHome}, std::pair{"HOME", c.home}}) {
        if (value == nullptr)
            ::unsetenv(name);
        else
            ::setenv(name, value, 1);
    }
    EXPECT_EQ(userDataFolder(), std::filesystem::path(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Environment, UserDataFolderTest,
                         ::testing::Values(FolderCase{"DataHomeAbsolute", "/data/x", "/home/u", "/data/x"},
                                           FolderCase{"DataHomeRelative", "data", "/home/u", "/home/u/.local/share"},
                                           FolderCase{"DataHomeEmpty", "", "/home/u", "/home/u/.local/share"},
                                           FolderCase{"DataHomeUnset", nullptr, "/home/u", "/home/u/.local/share"},
                                           FolderCase{"HomeRelative", nullptr, "home", ""},
                                           FolderCase{"NothingSet", nullptr, nullptr, ""},
                                           FolderCase{"DataHomeWithoutHome", "/data/y", nullptr, "/data/y"}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace olventra::platform
