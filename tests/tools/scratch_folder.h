#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// A test with a folder of its own under /tmp, made before each test and removed after it. Only
// this folder, which the fixture created, is ever removed.
class ScratchFolderTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/olventra-tool-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    std::filesystem::path dir;
};

// Command-line arguments: `a` followed by `b`.
inline std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
