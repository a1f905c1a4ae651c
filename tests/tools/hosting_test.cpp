// The hosting library that the command-line host and the tests drive plug-ins with.
#include "hosting/audio_buffers.h"
#include "hosting/component_handler.h"
#include "hosting/host_application.h"
#include "hosting/host_message.h"
#include "hosting/hosting_error.h"
#include "hosting/parameter_changes.h"
#include "hosting/plugin_instance.h"
#include "hosting/plugin_module.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace olventra::hosting;
namespace fs = std::filesystem;

const std::string bundle = OLVENTRA_BUNDLE_PATH;
const std::string fixtures = OLVENTRA_FIXTURES_PATH;

// ---- Loading modules

struct LoadFailure {
    const char* what;
    std::string path;
    const char* mentions;
};

class ModuleLoading : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/olventra-hosting-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        fs::create_directories(scratch / "Garbage.vst3/Contents/x86_64-linux");
        std::ofstream(scratch / "Garbage.vst3/Contents/x86_64-linux/Garbage.so") << "not a library";
        fs::create_directories(scratch / "Empty.vst3/Contents");
        std::ofstream(scratch / "notes.txt") << "a text file\n";
        ASSERT_EQ(mkfifo((scratch / "pipe").c_str(), 0600), 0);
    }
    void TearDown() override { fs::remove_all(scratch); }

    fs::path scratch;
};

TEST_F(ModuleLoading, ReportsEachFailureWithItsReason)
{
    const LoadFailure cases[] = {
        {"nothing at the path", (scratch / "Missing.vst3").string(), "not found"},
        {"bundle without a module file", (scratch / "Empty.vst3").string(), "Empty.so"},
        {"module file that is no library", (scratch / "Garbage.vst3").string(), "no shared library"},
        {"text file given as the plug-in", (scratch / "notes.txt").string(), "not a VST 3 bundle"},
        // Opening a FIFO would wait for a writer that never comes.
        {"FIFO given as the plug-in", (scratch / "pipe").string(), "not a VST 3 bundle"},
        {"library without entry points", fixtures + "/NoEntryPoints.vst3", "does not export ModuleEntry"},
        {"ModuleEntry refuses", fixtures + "/EntryRefused.vst3", "ModuleEntry"},
        {"no factory", fixtures + "/NoFactory.vst3", "no factory"},
    };
    for (const LoadFailure& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            PluginModule::load(c.path);
            ADD_FAILURE() << "loaded";
        } catch (const HostingError& error) {
            EXPECT_NE(std::string(error.what()).find(c.mentions), std::string::npos) << error.what();
        }
    }
}

TEST_F(ModuleLoading, BalancesModuleEntryWhenTheFactoryIsMissing)
{
    unsetenv("OLVENTRA_FIXTURE_EXITED");
    EXPECT_THROW(PluginModule::load(fixtures + "/NoFactory.vst3"), HostingError);
    EXPECT_NE(std::getenv("OLVENTRA_FIXTURE_EXITED"), nullptr) << "ModuleExit was not called";
}

TEST(ModuleFile, IsNamedAfterTheBundle)
{
    EXPECT_EQ(PluginModule::moduleFileOf("/a/B.vst3"), fs::path("/a/B.vst3/Contents/x86_64-linux/B.so"));
    EXPECT_EQ(PluginModule::moduleFileOf("/a/B.vst3/"), fs::path("/a/B.vst3/Contents/x86_64-linux/B.so"));
    EXPECT_EQ(PluginModule::moduleFileOf("rel/C.vst3"), fs::path("rel/C.vst3/Contents/x86_64-linux/C.so"));
}

TEST(PluginModuleTest, LoadsABundleOrItsLibraryDirectly)
{
    for (const std::string& path : {bundle, bundle + "/Contents/x86_64-linux/OLVENTRA.so"}) {
        SCOPED_TRACE(path);
        const auto module = PluginModule::load(path);
        EXPECT_EQ(module->classes().size(), 2u);
        EXPECT_TRUE(module->findClass("Audio Module Class").has_value());
        EXPECT_TRUE(module->findClass("Component Controller Class").has_value());
        EXPECT_FALSE(module->findClass("Service").has_value());
        EXPECT_NE(module->symbol("GetPluginFactory"), nullptr);
    }
}

TEST(PluginModuleTest, TwoLoadsOfOneModuleLiveSideBySide)
{
    auto first = PluginModule::load(bundle);
    auto second = PluginModule::load(bundle);
    EXPECT_EQ(first->factory(), second->factory()) << "one module, one factory";
    first.reset();
    PluginInstance plugin(*second); // still usable after the other load is gone
    EXPECT_TRUE(plugin.connected());
}

// ---- Plug-in instances

TEST(PluginInstanceTest, RefusesAClassTheFactoryDoesNotHave)
{
    const auto module = PluginModule::load(bundle);
    const FUID unknown(1, 2, 3, 4);
    EXPECT_THROW(PluginInstance(*module, &unknown), HostingError);
}

TEST(PluginInstanceTest, CleansUpWhenDestroyedWhileProcessing)
{
    const auto module = PluginModule::load(bundle);
    PluginInstance plugin(*module);
    plugin.setupProcessing(44100.0, 64, kSample32);
    plugin.setActive(true);
    plugin.setProcessing(true);
    EXPECT_TRUE(plugin.active());
    EXPECT_TRUE(plugin.processing());
    // Destruction switches processing off, deactivates, disconnects and terminates (ASan checks).
}

TEST(PluginInstanceTest, RefusedSetUpThrows)
{
    const auto module = PluginModule::load(bundle);
    PluginInstance plugin(*module);
    EXPECT_THROW(plugin.setupProcessing(1000.0, 64, kSample32), HostingError);
    EXPECT_THROW(plugin.setupProcessing(48000.0, 64, 7), HostingError);
}

TEST(PluginInstanceTest, AutomatedStateTravelsToANewInstanceAndItsController)
{
    // A host's save and reload: automate Ratio in one instance, save its state, restore it into
    // a second instance, and hand it to that instance's controller.
    const auto module = PluginModule::load(bundle);
    IPtr<MemoryStream> saved = owned(new MemoryStream);
    {
        PluginInstance plugin(*module);
        plugin.setupProcessing(48000.0, 128, kSample32);
        plugin.setActive(true);
        plugin.setProcessing(true);
        AudioBuffers buffers({2, 2}, {2}, 128, kSample32);
        ParameterChanges changes(16, 16);
        ASSERT_TRUE(changes.add(1, 0, 0.25));
        ProcessData data;
        buffers.attach(data, 128);
        data.inputParameterChanges = &changes;
        ASSERT_EQ(plugin.processor()->process(data), kResultOk);
        plugin.setProcessing(false);
        plugin.setActive(false);
        ASSERT_EQ(plugin.component()->getState(saved), kResultOk);
    }
    PluginInstance restored(*module);
    EXPECT_DOUBLE_EQ(restored.controller()->getParamNormalized(1), 0.0) << "a new instance starts at the default";
    saved->seek(0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(restored.component()->setState(saved), kResultOk);
    restored.transferStateToController();
    EXPECT_DOUBLE_EQ(restored.controller()->getParamNormalized(1), 0.25);
}

// ---- Host objects

TEST(HostAttributeListTest, KeepsEachValueWithItsType)
{
    IPtr<HostAttributeList> list = owned(new HostAttributeList);
    ASSERT_EQ(list->setInt("int", -42), kResultOk);
    ASSERT_EQ(list->setFloat("float", 0.125), kResultOk);
    ASSERT_EQ(list->setString("string", u"Level"), kResultOk);
    const unsigned char bytes[] = {0, 1, 2, 255};
    ASSERT_EQ(list->setBinary("binary", bytes, sizeof bytes), kResultOk);

    int64 i = 0;
    double f = 0.0;
    TChar s[16]{};
    const void* data = nullptr;
    uint32 size = 0;
    EXPECT_EQ(list->getInt("int", i), kResultOk);
    EXPECT_EQ(i, -42);
    EXPECT_EQ(list->getFloat("float", f), kResultOk);
    EXPECT_EQ(f, 0.125);
    EXPECT_EQ(list->getString("string", s, sizeof s), kResultOk);
    EXPECT_EQ(std::u16string(s), u"Level");
    EXPECT_EQ(list->getBinary("binary", data, size), kResultOk);
    ASSERT_EQ(size, sizeof bytes);
    EXPECT_EQ(std::memcmp(data, bytes, sizeof bytes), 0);

    // Another type or a missing name is refused.
    EXPECT_EQ(list->getFloat("int", f), kResultFalse);
    EXPECT_EQ(list->getInt("float", i), kResultFalse);
    EXPECT_EQ(list->getBinary("string", data, size), kResultFalse);
    EXPECT_EQ(list->getString("binary", s, sizeof s), kResultFalse);
    EXPECT_EQ(list->getInt("missing", i), kResultFalse);
    EXPECT_EQ(list->setInt(nullptr, 1), kInvalidArgument);

    // Setting again replaces value and type.
    ASSERT_EQ(list->setFloat("int", 2.5), kResultOk);
    EXPECT_EQ(list->getInt("int", i), kResultFalse);
    EXPECT_EQ(list->getFloat("int", f), kResultOk);
    EXPECT_EQ(f, 2.5);
}

TEST(HostAttributeListTest, TruncatesStringsToTheBufferAndTerminatesThem)
{
    IPtr<HostAttributeList> list = owned(new HostAttributeList);
    list->setString("name", u"External Key");
    TChar small[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(list->getString("name", small, sizeof small), kResultOk);
    EXPECT_EQ(std::u16string(small), u"Ext");
    TChar none[1] = {u'x'};
    EXPECT_EQ(list->getString("name", none, 1), kResultFalse) << "no room even for the terminator";
    EXPECT_EQ(none[0], u'x');
}

TEST(HostApplicationTest, MakesMessagesAndAttributeListsOnly)
{
    IPtr<HostApplication> application = owned(new HostApplication);
    String128 name{};
    ASSERT_EQ(application->getName(name), kResultOk);
    EXPECT_EQ(std::u16string(name), u"olventra-host");

    TUID messageId;
    TUID listId;
    IMessage::iid.toTUID(messageId);
    IAttributeList::iid.toTUID(listId);
    void* object = nullptr;
    ASSERT_EQ(application->createInstance(messageId, messageId, &object), kResultOk);
    IPtr<IMessage> message = owned(static_cast<IMessage*>(object));
    EXPECT_EQ(message->getMessageID(), nullptr);
    message->setMessageID("Request");
    EXPECT_STREQ(message->getMessageID(), "Request");
    ASSERT_NE(message->getAttributes(), nullptr);
    EXPECT_EQ(message->getAttributes()->setInt("ticket", 7), kResultOk);

    ASSERT_EQ(application->createInstance(listId, listId, &object), kResultOk);
    static_cast<IAttributeList*>(object)->release();

    object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(application->createInstance(messageId, listId, &object), kNoInterface) << "class and interface differ";
    EXPECT_EQ(object, nullptr);
    TUID componentId;
    IComponent::iid.toTUID(componentId);
    EXPECT_EQ(application->createInstance(componentId, componentId, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
}

TEST(ComponentHandlerTest, RecordsEditsAndRestartsInCallOrder)
{
    IPtr<ComponentHandler> handler = owned(new ComponentHandler);
    handler->beginEdit(3);
    handler->performEdit(3, 0.5);
    handler->restartComponent(kParamValuesChanged);
    handler->endEdit(3);
    using Kind = ComponentHandler::Edit::Kind;
    EXPECT_EQ(handler->edits(), (std::vector<ComponentHandler::Edit>{
                                    {Kind::begin, 3, 0.0}, {Kind::perform, 3, 0.5}, {Kind::end, 3, 0.0}}));
    EXPECT_EQ(handler->restarts(), std::vector<int32>{kParamValuesChanged});
    handler->clear();
    EXPECT_TRUE(handler->edits().empty());
    EXPECT_TRUE(handler->restarts().empty());
}

// ---- Audio buffers

class AudioBuffersTest : public ::testing::TestWithParam<int32>
{};

TEST_P(AudioBuffersTest, AttachesEveryBusInTheChosenSampleSize)
{
    const int32 size = GetParam();
    AudioBuffers buffers({2, 1}, {2}, 64, size);
    buffers.setSample(kInput, 1, 0, 63, 0.5);
    buffers.setSample(kOutput, 0, 1, 0, -0.25);
    EXPECT_EQ(buffers.sample(kInput, 1, 0, 63), 0.5);
    EXPECT_EQ(buffers.sample(kOutput, 0, 1, 0), -0.25);

    ProcessData data;
    buffers.attach(data, 32);
    EXPECT_EQ(data.symbolicSampleSize, size);
    EXPECT_EQ(data.numSamples, 32);
    ASSERT_EQ(data.numInputs, 2);
    ASSERT_EQ(data.numOutputs, 1);
    EXPECT_EQ(data.inputs[0].numChannels, 2);
    EXPECT_EQ(data.inputs[1].numChannels, 1);
    EXPECT_EQ(data.outputs[0].numChannels, 2);
    if (size == kSample64) {
        EXPECT_EQ(data.inputs[1].channelBuffers64[0][63], 0.5);
        EXPECT_EQ(buffers.channel32(kInput, 0, 0), nullptr);
    } else {
        EXPECT_EQ(data.inputs[1].channelBuffers32[0][63], 0.5f);
        EXPECT_EQ(buffers.channel64(kInput, 0, 0), nullptr);
    }
    buffers.clear();
    EXPECT_EQ(buffers.sample(kInput, 1, 0, 63), 0.0);
}

TEST_P(AudioBuffersTest, RefusesIndicesOutsideTheBuffers)
{
    AudioBuffers buffers({2}, {2}, 16, GetParam());
    EXPECT_THROW(buffers.sample(kInput, 1, 0, 0), std::out_of_range);
    EXPECT_THROW(buffers.sample(kInput, 0, 2, 0), std::out_of_range);
    EXPECT_THROW(buffers.sample(kInput, 0, 0, 16), std::out_of_range);
    EXPECT_THROW(buffers.setSample(kOutput, 0, 0, -1, 0.0), std::out_of_range);
    ProcessData data;
    EXPECT_THROW(buffers.attach(data, 17), std::out_of_range);
}

INSTANTIATE_TEST_SUITE_P(SampleSizes, AudioBuffersTest, ::testing::Values(kSample32, kSample64),
                         [](const auto& info) { return info.param == kSample32 ? "Float32" : "Float64"; });

} // namespace
