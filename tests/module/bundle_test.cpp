// The built bundle, loaded through its entry points as a host loads it.
#include "hosting/audio_buffers.h"
#include "hosting/plugin_instance.h"
#include "hosting/plugin_module.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using olventra::hosting::AudioBuffers;
using olventra::hosting::PluginInstance;
using olventra::hosting::PluginModule;

const std::string bundlePath = OLVENTRA_BUNDLE_PATH;
const std::string libraryPath = bundlePath + "/Contents/x86_64-linux/OLVENTRA.so";

// The identities the product shipped with: they must never change.
const FUID expectedEffectId(0x237AF01C, 0xA7B284DD, 0x9EB24E7E, 0x08A92A5E);
const FUID expectedControlId(0x34865D7E, 0x1732A1CE, 0xE4083082, 0x04A2C4CE);

// Names of the defined symbols in the library's dynamic symbol table, read from the ELF file.
std::set<std::string> exportedSymbols(const std::string& path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    std::vector<char> bytes(static_cast<std::size_t>(std::max<std::streamoff>(file.tellg(), 0)));
    file.seekg(0);
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (bytes.size() < sizeof(Elf64_Ehdr))
        return {};
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return {};
    auto section = [&](std::size_t index) {
        Elf64_Shdr result;
        std::memcpy(&result, bytes.data() + header.e_shoff + index * header.e_shentsize, sizeof result);
        return result;
    };
    std::set<std::string> names;
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr table = section(i);
        if (table.sh_type != SHT_DYNSYM)
            continue;
        const Elf64_Shdr strings = section(table.sh_link);
        for (std::size_t offset = 0; offset + sizeof(Elf64_Sym) <= table.sh_size; offset += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, bytes.data() + table.sh_offset + offset, sizeof symbol);
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_name == 0)
                continue;
            names.insert(bytes.data() + strings.sh_offset + symbol.st_name);
        }
    }
    return names;
}

TEST(Bundle, ExportsExactlyTheThreeEntryPoints)
{
    EXPECT_EQ(exportedSymbols(libraryPath), (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit"}));
}

// The raw entry points, without the hosting library in between.
class EntryPoints : public ::testing::Test
{
protected:
    void SetUp() override
    {
        handle = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
        exit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
        getFactory = reinterpret_cast<GetFactoryProc>(dlsym(handle, "GetPluginFactory"));
        ASSERT_TRUE(entry && exit && getFactory);
    }
    void TearDown() override
    {
        if (handle != nullptr)
            dlclose(handle);
    }

    void* handle = nullptr;
    bool (*entry)(void*) = nullptr;
    bool (*exit)() = nullptr;
    GetFactoryProc getFactory = nullptr;
};

TEST_F(EntryPoints, CountModuleEntriesAndRefuseAnUnbalancedExit)
{
    EXPECT_TRUE(entry(handle));
    EXPECT_TRUE(entry(handle));
    EXPECT_TRUE(exit());
    EXPECT_TRUE(exit());
    EXPECT_FALSE(exit()) << "an exit without an entry";
    EXPECT_TRUE(entry(handle)) << "the module can be entered again";
    EXPECT_TRUE(exit());
}

TEST_F(EntryPoints, ShareOneFactoryUntilItIsReleased)
{
    ASSERT_TRUE(entry(handle));
    IPluginFactory* first = getFactory();
    IPluginFactory* second = getFactory();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->release(), 1u) << "each call holds one reference";
    EXPECT_EQ(first->release(), 0u);

    IPluginFactory* fresh = getFactory();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->addRef(), 2u) << "a new factory after the last release, not the old one revived";
    fresh->release();
    EXPECT_EQ(fresh->release(), 0u);
    EXPECT_TRUE(exit());
}

TEST_F(EntryPoints, DescribeTheFactory)
{
    ASSERT_TRUE(entry(handle));
    IPluginFactory* factory = getFactory();
    ASSERT_NE(factory, nullptr);
    PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "BRIMaudio");
    EXPECT_STREQ(info.url, OLVENTRA_VENDOR_URL);
    EXPECT_STREQ(info.email, "");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
    EXPECT_EQ(info.flags, 16);
    for (const FUID* iid : {&IPluginFactory2::iid, &IPluginFactory3::iid}) {
        void* other = nullptr;
        ASSERT_EQ(factory->queryInterface(iid->toTUID(), &other), kResultOk);
        EXPECT_EQ(static_cast<FUnknown*>(other)->release(), 1u);
    }
    EXPECT_EQ(factory->release(), 0u);
    EXPECT_TRUE(exit());
}

struct ExpectedClass {
    const FUID* id;
    const char* category;
    const char* name;
    const char16* name16;
    uint32 flags;
    const char* subCategories;
};

TEST_F(EntryPoints, DescribeBothClassesInEveryForm)
{
    const ExpectedClass expected[] = {
        {&expectedEffectId, "Audio Module Class", "BRIMaudio OLVENTRA", u"BRIMaudio OLVENTRA", 1, "Fx|Dynamics"},
        {&expectedControlId, "Component Controller Class", "OLVENTRA Controller", u"OLVENTRA Controller", 0, ""},
    };
    ASSERT_TRUE(entry(handle));
    IPluginFactory* factory = getFactory();
    ASSERT_NE(factory, nullptr);
    FUnknownPtr<IPluginFactory2> factory2(factory);
    FUnknownPtr<IPluginFactory3> factory3(factory);
    ASSERT_TRUE(factory2 && factory3);
    ASSERT_EQ(factory->countClasses(), 2);

    for (int32 index = 0; index < 2; ++index) {
        const ExpectedClass& e = expected[index];
        SCOPED_TRACE(e.name);

        PClassInfo info;
        ASSERT_EQ(factory->getClassInfo(index, &info), kResultOk);
        EXPECT_EQ(std::memcmp(info.cid, e.id->toTUID(), sizeof(TUID)), 0);
        EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ(info.category, e.category);
        EXPECT_STREQ(info.name, e.name);

        PClassInfo2 info2;
        ASSERT_EQ(factory2->getClassInfo2(index, &info2), kResultOk);
        EXPECT_EQ(std::memcmp(info2.cid, e.id->toTUID(), sizeof(TUID)), 0);
        EXPECT_EQ(info2.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ(info2.category, e.category);
        EXPECT_STREQ(info2.name, e.name);
        EXPECT_EQ(info2.classFlags, e.flags);
        EXPECT_STREQ(info2.subCategories, e.subCategories);
        EXPECT_STREQ(info2.vendor, "");
        EXPECT_STREQ(info2.version, "0.5.0");
        EXPECT_STREQ(info2.sdkVersion, "VST 3.8.0");

        PClassInfoW infoW;
        ASSERT_EQ(factory3->getClassInfoUnicode(index, &infoW), kResultOk);
        EXPECT_EQ(std::memcmp(infoW.cid, e.id->toTUID(), sizeof(TUID)), 0);
        EXPECT_EQ(infoW.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ(infoW.category, e.category);
        EXPECT_EQ(std::u16string(infoW.name), std::u16string(e.name16));
        EXPECT_EQ(infoW.classFlags, e.flags);
        EXPECT_STREQ(infoW.subCategories, e.subCategories);
        EXPECT_EQ(std::u16string(infoW.vendor), u"");
        EXPECT_EQ(std::u16string(infoW.version), u"0.5.0");
        EXPECT_EQ(std::u16string(infoW.sdkVersion), u"VST 3.8.0");
    }
    PClassInfo2 beyond;
    EXPECT_NE(factory2->getClassInfo2(2, &beyond), kResultOk);
    factory2 = nullptr;
    factory3 = nullptr;
    EXPECT_EQ(factory->release(), 0u);
    EXPECT_TRUE(exit());
}

struct Creation {
    const char* what;
    const FUID* classId;
    const FUID* interfaceId;
    bool succeeds;
};

TEST_F(EntryPoints, CreateInstancesOnlyOfKnownClassesWithTheirInterfaces)
{
    const FUID unknownId(0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF);
    const Creation cases[] = {
        {"processor as component", &expectedEffectId, &IComponent::iid, true},
        {"processor as audio processor", &expectedEffectId, &IAudioProcessor::iid, true},
        {"processor as connection point", &expectedEffectId, &IConnectionPoint::iid, true},
        {"processor as controller", &expectedEffectId, &IEditController::iid, false},
        {"controller as edit controller", &expectedControlId, &IEditController::iid, true},
        {"controller as plug-in base", &expectedControlId, &IPluginBase::iid, true},
        {"controller as component", &expectedControlId, &IComponent::iid, false},
        {"unknown class", &unknownId, &FUnknown::iid, false},
    };
    ASSERT_TRUE(entry(handle));
    IPluginFactory* factory = getFactory();
    ASSERT_NE(factory, nullptr);
    for (const Creation& c : cases) {
        SCOPED_TRACE(c.what);
        void* object = reinterpret_cast<void*>(0x1);
        const tresult result = factory->createInstance(c.classId->toTUID(), c.interfaceId->toTUID(), &object);
        if (c.succeeds) {
            ASSERT_EQ(result, kResultOk);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(static_cast<FUnknown*>(object)->release(), 0u) << "the caller holds the only reference";
        } else {
            EXPECT_EQ(result, kNoInterface);
            EXPECT_EQ(object, nullptr);
        }
    }
    EXPECT_EQ(factory->release(), 0u);
    EXPECT_TRUE(exit());
}

TEST_F(EntryPoints, TheProcessorNamesTheControllerClass)
{
    ASSERT_TRUE(entry(handle));
    IPluginFactory* factory = getFactory();
    void* object = nullptr;
    ASSERT_EQ(factory->createInstance(expectedEffectId.toTUID(), IComponent::iid.toTUID(), &object), kResultOk);
    auto* component = static_cast<IComponent*>(object);
    TUID controller;
    ASSERT_EQ(component->getControllerClassId(controller), kResultOk);
    EXPECT_EQ(FUID::fromTUID(controller), expectedControlId);
    component->release();
    factory->release();
    EXPECT_TRUE(exit());
}

// A host's whole session with one instance, in both sample sizes.
class HostSession : public ::testing::TestWithParam<int32>
{};

TEST_P(HostSession, CreatesConnectsProcessesSavesAndUnloads)
{
    const int32 sampleSize = GetParam();
    auto module = PluginModule::load(bundlePath);
    {
        PluginInstance plugin(*module);
        ASSERT_TRUE(plugin.connected());

        const auto inputs = plugin.audioBuses(kInput);
        const auto outputs = plugin.audioBuses(kOutput);
        ASSERT_EQ(inputs.size(), 2u);
        ASSERT_EQ(outputs.size(), 1u);

        SpeakerArrangement in[] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
        SpeakerArrangement out[] = {SpeakerArr::kStereo};
        ASSERT_EQ(plugin.processor()->setBusArrangements(in, 2, out, 1), kResultOk);
        constexpr int32 frames = 256;
        plugin.setupProcessing(48000.0, frames, sampleSize);
        plugin.setActive(true);
        plugin.setProcessing(true);

        AudioBuffers buffers({2, 2}, {2}, frames, sampleSize);
        for (int32 frame = 0; frame < frames; ++frame) {
            const double value = 0.5 * std::sin(2.0 * M_PI * 440.0 * frame / 48000.0);
            buffers.setSample(kInput, 0, 0, frame, value);
            buffers.setSample(kInput, 0, 1, frame, -value);
        }
        ProcessData data;
        data.processMode = kOffline;
        buffers.attach(data, frames);
        ASSERT_EQ(plugin.processor()->process(data), kResultOk);
        // The default settings do not compress: 1:1 at a 0 dB threshold, no makeup, full mix.
        for (int32 frame = 0; frame < frames; ++frame) {
            for (int32 channel = 0; channel < 2; ++channel) {
                const double in0 = buffers.sample(kInput, 0, channel, frame);
                const double out0 = buffers.sample(kOutput, 0, channel, frame);
                ASSERT_TRUE(std::isfinite(out0));
                ASSERT_NEAR(out0, in0, 1e-6) << "frame " << frame << " channel " << channel;
            }
        }

        plugin.setProcessing(false);
        plugin.setActive(false);
        plugin.transferStateToController();
        EXPECT_EQ(plugin.controller()->getParameterCount(), 12);
    }
    module.reset();
}

INSTANTIATE_TEST_SUITE_P(SampleSizes, HostSession, ::testing::Values(kSample32, kSample64),
                         [](const auto& info) { return info.param == kSample32 ? "Float32" : "Float64"; });

} // namespace
