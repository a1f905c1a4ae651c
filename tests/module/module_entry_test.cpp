#include "sdk/module_entry.h"
#include "sdk/module_factory.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace olventra::vst3;
namespace module = olventra::vst3::module;

std::vector<std::string> calls;

void initFirst()
{
    calls.push_back("init first");
}
void initSecond()
{
    calls.push_back("init second");
}
void termFirst()
{
    calls.push_back("term first");
}
void termSecond()
{
    calls.push_back("term second");
}

const module::ModuleInitializer registerInitFirst(&initFirst);
const module::ModuleInitializer registerInitSecond(&initSecond);
const module::ModuleTerminator registerTermFirst(&termFirst);
const module::ModuleTerminator registerTermSecond(&termSecond);

TEST(ModuleEntry, FirstEntryInitialisesAndLastExitTerminates)
{
    calls.clear();
    int handleTarget = 0;
    ASSERT_EQ(module::entryCount(), 0);

    EXPECT_TRUE(module::enter(&handleTarget));
    EXPECT_EQ(calls, (std::vector<std::string>{"init first", "init second"}));
    EXPECT_EQ(module::libraryHandle(), &handleTarget);

    EXPECT_TRUE(module::enter(nullptr)) << "a nested entry succeeds";
    EXPECT_EQ(module::entryCount(), 2);
    EXPECT_EQ(module::libraryHandle(), &handleTarget) << "the first entry's handle is kept";
    EXPECT_EQ(calls.size(), 2u) << "a nested entry does not initialise again";

    EXPECT_TRUE(module::exit());
    EXPECT_EQ(calls.size(), 2u) << "an inner exit does not terminate";
    EXPECT_TRUE(module::exit());
    EXPECT_EQ(calls, (std::vector<std::string>{"init first", "init second", "term second", "term first"}));
    EXPECT_EQ(module::libraryHandle(), nullptr);
    EXPECT_EQ(module::entryCount(), 0);
}

TEST(ModuleEntry, AnUnbalancedExitFailsAndDoesNotDisturbTheNextEntry)
{
    calls.clear();
    EXPECT_FALSE(module::exit());
    EXPECT_FALSE(module::exit());
    EXPECT_EQ(module::entryCount(), 0);
    EXPECT_TRUE(calls.empty());

    EXPECT_TRUE(module::enter(nullptr));
    EXPECT_EQ(calls.size(), 2u) << "the count did not go negative, so this entry is the first";
    EXPECT_TRUE(module::exit());
    EXPECT_EQ(calls.size(), 4u);
}

// The running program's file, as the system names it.
std::filesystem::path runningProgram()
{
#ifdef _WIN32
    wchar_t name[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, name, MAX_PATH);
    return std::filesystem::canonical(name);
#else
    return std::filesystem::canonical("/proc/self/exe");
#endif
}

TEST(ModuleEntry, RemembersTheFolderOfTheLoadedFile)
{
    // Here the code is linked into the test program itself.
    const auto program = runningProgram();
    EXPECT_EQ(std::filesystem::canonical(module::moduleFolder()), program.parent_path());
    EXPECT_TRUE(std::filesystem::path(module::moduleFolder()).is_absolute());
    EXPECT_TRUE(module::bundleFolder().empty()) << "a test program is not inside a bundle";
}

int builds = 0;

PluginFactory* buildCounted()
{
    ++builds;
    return new PluginFactory(Steinberg::PFactoryInfo("V", "", "", Steinberg::PFactoryInfo::kUnicode));
}

PluginFactory* buildNothing()
{
    return nullptr;
}

PluginFactory* buildThrowing()
{
    throw std::bad_alloc();
}

TEST(ModuleFactory, SharesOneFactoryUntilItsLastReferenceIsReleased)
{
    builds = 0;
    Steinberg::IPluginFactory* first = module::acquireFactory(&buildCounted);
    Steinberg::IPluginFactory* second = module::acquireFactory(&buildCounted);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(second->release(), 1u) << "each call added one reference";
    EXPECT_EQ(first->release(), 0u);

    Steinberg::IPluginFactory* rebuilt = module::acquireFactory(&buildCounted);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(builds, 2) << "a released factory is built anew";
    EXPECT_EQ(rebuilt->release(), 0u);
}

TEST(ModuleFactory, ReturnsNullWhenTheFactoryCannotBeBuilt)
{
    EXPECT_EQ(module::acquireFactory(&buildNothing), nullptr);
    EXPECT_EQ(module::acquireFactory(&buildThrowing), nullptr);
    EXPECT_EQ(module::acquireFactory(nullptr), nullptr);
    Steinberg::IPluginFactory* afterwards = module::acquireFactory(&buildCounted);
    ASSERT_NE(afterwards, nullptr);
    afterwards->release();
}

TEST(ModuleFactory, ConcurrentAcquireAndReleaseNeverHandOutADyingFactory)
{
    // Threads take and drop the factory so that the last release often meets a new acquire.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&failures] {
            for (int i = 0; i < 2000; ++i) {
                Steinberg::IPluginFactory* factory = module::acquireFactory(&buildCounted);
                if (factory == nullptr) {
                    ++failures;
                    continue;
                }
                Steinberg::PFactoryInfo info;
                if (factory->getFactoryInfo(&info) != Steinberg::kResultOk)
                    ++failures;
                factory->release();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
