// The processor sits above params, engine, telemetry, controller and editor: only the module that
// registers it includes its headers. Anything those layers share with it (the telemetry packet)
// lives in their own folders, so their libraries never need the processor's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(ProcessorIncludes, NoLowerLayerIncludesAProcessorHeader)
{
    const fs::path source = OLVENTRA_SOURCE_DIR;
    ASSERT_TRUE(fs::is_directory(source / "processor")) << source;
    std::vector<std::string> upward;
    for (const char* area :
         {"params", "engine", "sdk", "platform", "telemetry", "controller", "editor", "glass", "presets"}) {
        const fs::path folder = source / area;
        ASSERT_TRUE(fs::is_directory(folder)) << folder;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream file(entry.path());
            std::string line;
            while (std::getline(file, line)) {
                if (line.rfind("#include \"processor/", 0) == 0)
                    upward.push_back(entry.path().string() + ": " + line);
            }
        }
    }
    EXPECT_TRUE(upward.empty()) << ::testing::PrintToString(upward);
}

} // namespace
