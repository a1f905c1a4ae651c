#include "platform/file_atomic_write.h"

#include "platform/file_publish.h"
#include "support/temporary_data_home.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace olventra::platform {
namespace {

using testing::Bytes;

WriteStep failingStep;
bool failAtChosenStep(WriteStep step)
{
    return step != failingStep;
}

class AtomicWriteTest : public ::testing::Test
{
protected:
    ~AtomicWriteTest() override { setWriteStepHookForTesting(nullptr); }

    std::filesystem::path path(const char* name) const { return folder.root() / name; }
    bool noTemporaryFiles() const { return testing::filesContaining(folder.root(), ".tmp-").empty(); }

    testing::TemporaryDataHome folder;
};

TEST_F(AtomicWriteTest, CreatesAndReplaces)
{
    const Bytes first{1, 2, 3};
    const Bytes second(5000, 9);
    ASSERT_TRUE(writeFile(path("bank"), first, true));
    EXPECT_EQ(testing::readFileBytes(path("bank")), first);
    ASSERT_TRUE(writeFile(path("bank"), second, true));
    EXPECT_EQ(testing::readFileBytes(path("bank")), second);
    EXPECT_TRUE(noTemporaryFiles());
}

TEST_F(AtomicWriteTest, WithoutReplaceAnExistingFileStays)
{
    const Bytes old{4, 5, 6};
    testing::writeFileBytes(path("taken"), old);
    EXPECT_FALSE(writeFile(path("taken"), Bytes{7}, false));
    EXPECT_EQ(testing::readFileBytes(path("taken")), old);
    EXPECT_TRUE(writeFile(path("fresh"), Bytes{7}, false));
    EXPECT_EQ(testing::readFileBytes(path("fresh")), Bytes{7});
    EXPECT_TRUE(noTemporaryFiles());
}

TEST_F(AtomicWriteTest, AFailingStepKeepsTheOldFileAndRemovesTheTemporary)
{
    const Bytes old{1, 1, 1};
    for (bool replace : {true, false}) {
        for (WriteStep step :
             {WriteStep::created, WriteStep::written, WriteStep::synced, WriteStep::closed, WriteStep::renaming}) {
            testing::writeFileBytes(path("target"), old);
            if (!replace)
                std::filesystem::remove(path("target"));
            failingStep = step;
            setWriteStepHookForTesting(failAtChosenStep);
            EXPECT_FALSE(writeFile(path("target"), Bytes{2, 2}, replace)) << static_cast<int>(step);
            setWriteStepHookForTesting(nullptr);
            if (replace)
                EXPECT_EQ(testing::readFileBytes(path("target")), old);
            else
                EXPECT_FALSE(std::filesystem::exists(path("target")));
            EXPECT_TRUE(noTemporaryFiles()) << static_cast<int>(step);
        }
    }
}

TEST_F(AtomicWriteTest, MissingFolderFailsCleanly)
{
    EXPECT_FALSE(writeFile(path("absent") / "bank", Bytes{1}, true));
    EXPECT_FALSE(std::filesystem::exists(path("absent")));
}

TEST_F(AtomicWriteTest, TemporaryNameSitsBesideTheTarget)
{
    const std::filesystem::path temporary = temporaryPathFor(path("presets.olv4"));
    EXPECT_EQ(temporary.parent_path(), folder.root());
    const std::string name = temporary.filename().string();
    EXPECT_EQ(name.rfind("presets.olv4.tmp-" + std::to_string(::getpid()) + "-", 0), 0u) << name;
}

TEST_F(AtomicWriteTest, PublishNeverReplaces)
{
    testing::writeFileBytes(path("source"), Bytes{1});
    testing::writeFileBytes(path("existing"), Bytes{2});
    EXPECT_FALSE(publishWithoutReplacing(path("source"), path("existing")));
    EXPECT_EQ(testing::readFileBytes(path("existing")), Bytes{2});
    EXPECT_TRUE(std::filesystem::exists(path("source")));
    EXPECT_TRUE(publishWithoutReplacing(path("source"), path("new")));
    EXPECT_FALSE(std::filesystem::exists(path("source")));
    EXPECT_EQ(testing::readFileBytes(path("new")), Bytes{1});
}

} // namespace
} // namespace olventra::platform
