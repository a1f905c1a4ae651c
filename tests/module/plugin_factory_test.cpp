#include "sdk/plugin_factory.h"

#include "params/sdk_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Steinberg;
using olventra::vst3::ClassDescription;
using olventra::vst3::CreateInstanceFunction;
using olventra::vst3::PluginFactory;

int liveObjects = 0;

// A counted plug-in object: shows whether the factory releases what it does not hand out.
class CountedObject : public IPluginBase
{
public:
    CountedObject() { ++liveObjects; }
    virtual ~CountedObject() { --liveObjects; }
    tresult PLUGIN_API initialize(FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate() override { return kResultOk; }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginBase::iid)) {
            addRef();
            *obj = static_cast<IPluginBase*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override
    {
        if (--references == 0) {
            delete this;
            return 0;
        }
        return references;
    }
    uint32 references = 1;
};

FUnknown* createCounted(void*)
{
    return static_cast<IPluginBase*>(new CountedObject);
}
FUnknown* createNothing(void*)
{
    return nullptr;
}
FUnknown* createThrowing(void*)
{
    throw std::runtime_error("construction failed");
}
FUnknown* createCountingCalls(void* context)
{
    *static_cast<int*>(context) += 1;
    return createCounted(nullptr);
}

const FUID countedId(0x11111111, 0x22222222, 0x33333333, 0x44444444);
const FUID contextId(0x55555555, 0x66666666, 0x77777777, 0x88888888);
const FUID nullId(0x99999999, 0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC);
const FUID throwId(0xDDDDDDDD, 0xEEEEEEEE, 0xFFFFFFFF, 0x01010101);
const FUID unknownId(0x0BADF00D, 0x0BADF00D, 0x0BADF00D, 0x0BADF00D);

ClassDescription describe(const FUID& id, const char* name, CreateInstanceFunction create, void* context = nullptr)
{
    return {PClassInfo2(id.toTUID(), PClassInfo::kManyInstances, "Test Class", name, 3, "Fx|Test", "Someone", "1.2.3",
                        "VST 3.8.0"),
            create, context};
}

std::u16string text16(const char16* field)
{
    return std::u16string(olventra::vst3::fromSdkText(field));
}

class PluginFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        liveObjects = 0;
        factory = new PluginFactory(PFactoryInfo("Vendor Name", "https://vendor.example", "", PFactoryInfo::kUnicode));
        ASSERT_TRUE(factory->registerClass(describe(countedId, "Counted", &createCounted)));
        ASSERT_TRUE(factory->registerClass(describe(contextId, "Context", &createCountingCalls, &contextCalls)));
        ASSERT_TRUE(factory->registerClass(describe(nullId, "Null", &createNothing)));
        ASSERT_TRUE(factory->registerClass(describe(throwId, "Throwing", &createThrowing)));
    }
    void TearDown() override
    {
        if (factory != nullptr) {
            EXPECT_EQ(factory->release(), 0u);
        }
        EXPECT_EQ(liveObjects, 0) << "an instance was leaked";
    }

    int contextCalls = 0;
    PluginFactory* factory = nullptr;
};

TEST_F(PluginFactoryTest, ReportsTheFactoryInformationItWasGiven)
{
    PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Vendor Name");
    EXPECT_STREQ(info.url, "https://vendor.example");
    EXPECT_STREQ(info.email, "");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
    EXPECT_EQ(factory->getFactoryInfo(nullptr), kInvalidArgument);
}

TEST_F(PluginFactoryTest, RefusesDuplicateClassIdsAndMissingCreateFunctions)
{
    EXPECT_FALSE(factory->registerClass(describe(countedId, "Again", &createCounted)));
    EXPECT_FALSE(factory->registerClass(describe(unknownId, "No function", nullptr)));
    EXPECT_EQ(factory->countClasses(), 4);
}

TEST_F(PluginFactoryTest, DescribesClassesInRegistrationOrderInAllThreeForms)
{
    const std::vector<std::pair<const FUID*, const char*>> expected{
        {&countedId, "Counted"}, {&contextId, "Context"}, {&nullId, "Null"}, {&throwId, "Throwing"}};
    ASSERT_EQ(factory->countClasses(), static_cast<int32>(expected.size()));
    for (int32 index = 0; index < factory->countClasses(); ++index) {
        SCOPED_TRACE(index);
        const auto& [id, name] = expected[static_cast<std::size_t>(index)];

        PClassInfo info;
        ASSERT_EQ(factory->getClassInfo(index, &info), kResultOk);
        EXPECT_EQ(FUID::fromTUID(info.cid), *id);
        EXPECT_EQ(info.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ(info.category, "Test Class");
        EXPECT_STREQ(info.name, name);

        PClassInfo2 info2;
        ASSERT_EQ(factory->getClassInfo2(index, &info2), kResultOk);
        EXPECT_EQ(FUID::fromTUID(info2.cid), *id);
        EXPECT_STREQ(info2.name, name);
        EXPECT_EQ(info2.classFlags, 3u);
        EXPECT_STREQ(info2.subCategories, "Fx|Test");
        EXPECT_STREQ(info2.vendor, "Someone");
        EXPECT_STREQ(info2.version, "1.2.3");
        EXPECT_STREQ(info2.sdkVersion, "VST 3.8.0");

        PClassInfoW infoW;
        ASSERT_EQ(factory->getClassInfoUnicode(index, &infoW), kResultOk);
        EXPECT_EQ(FUID::fromTUID(infoW.cid), *id);
        EXPECT_EQ(infoW.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ(infoW.category, "Test Class");
        EXPECT_EQ(text16(infoW.name), std::u16string(name, name + std::strlen(name)));
        EXPECT_EQ(infoW.classFlags, 3u);
        EXPECT_STREQ(infoW.subCategories, "Fx|Test");
        EXPECT_EQ(text16(infoW.vendor), u"Someone");
        EXPECT_EQ(text16(infoW.version), u"1.2.3");
        EXPECT_EQ(text16(infoW.sdkVersion), u"VST 3.8.0");
    }
}

TEST_F(PluginFactoryTest, RefusesIndicesOutsideTheClassListAndNullTargets)
{
    for (int32 index : {-1, 4, 1000}) {
        SCOPED_TRACE(index);
        PClassInfo info;
        PClassInfo2 info2;
        PClassInfoW infoW;
        EXPECT_EQ(factory->getClassInfo(index, &info), kInvalidArgument);
        EXPECT_EQ(factory->getClassInfo2(index, &info2), kInvalidArgument);
        EXPECT_EQ(factory->getClassInfoUnicode(index, &infoW), kInvalidArgument);
    }
    EXPECT_EQ(factory->getClassInfo(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo2(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfoUnicode(0, nullptr), kInvalidArgument);
}

TEST_F(PluginFactoryTest, CreatesAnInstanceHeldOnlyByTheCaller)
{
    void* object = nullptr;
    ASSERT_EQ(factory->createInstance(countedId.toTUID(), IPluginBase::iid.toTUID(), &object), kResultOk);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(liveObjects, 1);
    auto* instance = static_cast<IPluginBase*>(object);
    EXPECT_EQ(instance->release(), 0u) << "the factory kept a reference";
    EXPECT_EQ(liveObjects, 0);
}

TEST_F(PluginFactoryTest, PassesTheRegisteredContextToTheCreateFunction)
{
    void* object = nullptr;
    ASSERT_EQ(factory->createInstance(contextId.toTUID(), FUnknown::iid.toTUID(), &object), kResultOk);
    EXPECT_EQ(contextCalls, 1);
    static_cast<FUnknown*>(object)->release();
}

struct FailedCreation {
    const char* what;
    const FUID* classId;
    const FUID* interfaceId;
    tresult expected;
};

TEST_F(PluginFactoryTest, FailedCreationsReturnNullAndLeakNothing)
{
    const FUID componentIid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802); // an interface the class lacks
    const FailedCreation cases[] = {
        {"unknown class", &unknownId, &IPluginBase::iid, kNoInterface},
        {"interface the object lacks", &countedId, &componentIid, kNoInterface},
        {"create function returns null", &nullId, &IPluginBase::iid, kOutOfMemory},
        {"create function throws", &throwId, &IPluginBase::iid, kInternalError},
    };
    for (const FailedCreation& c : cases) {
        SCOPED_TRACE(c.what);
        void* object = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(factory->createInstance(c.classId->toTUID(), c.interfaceId->toTUID(), &object), c.expected);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(liveObjects, 0);
    }
    void* object = nullptr;
    EXPECT_EQ(factory->createInstance(nullptr, IPluginBase::iid.toTUID(), &object), kInvalidArgument);
    EXPECT_EQ(factory->createInstance(countedId.toTUID(), nullptr, &object), kInvalidArgument);
    EXPECT_EQ(factory->createInstance(countedId.toTUID(), IPluginBase::iid.toTUID(), nullptr), kInvalidArgument);
    EXPECT_EQ(liveObjects, 0);
}

TEST_F(PluginFactoryTest, AnswersEveryFactoryInterfaceWithTheSameObject)
{
    for (const FUID* iid : {&FUnknown::iid, &IPluginFactory::iid, &IPluginFactory2::iid, &IPluginFactory3::iid}) {
        void* object = nullptr;
        ASSERT_EQ(factory->queryInterface(iid->toTUID(), &object), kResultOk);
        EXPECT_EQ(object, static_cast<IPluginFactory3*>(factory));
        factory->release();
    }
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->queryInterface(IPluginBase::iid.toTUID(), &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
}

TEST_F(PluginFactoryTest, HoldsTheHostContextUntilReplacedOrDestroyed)
{
    auto* first = new CountedObject;
    auto* second = new CountedObject;
    EXPECT_EQ(factory->setHostContext(first), kResultOk);
    EXPECT_EQ(first->references, 2u);
    EXPECT_EQ(factory->setHostContext(second), kResultOk);
    EXPECT_EQ(first->references, 1u);
    EXPECT_EQ(second->references, 2u);
    first->release();
    EXPECT_EQ(factory->release(), 0u);
    factory = nullptr;
    EXPECT_EQ(second->references, 1u);
    second->release();
}

TEST_F(PluginFactoryTest, CannotBeRevivedOnceTheLastReferenceIsGone)
{
    EXPECT_TRUE(factory->addRefIfAlive());
    EXPECT_EQ(factory->release(), 1u);

    static PluginFactory* destroyed = nullptr;
    auto* other = new PluginFactory(PFactoryInfo("V", "", "", 0));
    other->setDestroyedCallback([](PluginFactory* gone) { destroyed = gone; });
    EXPECT_EQ(other->release(), 0u);
    EXPECT_EQ(destroyed, other);
}

struct Utf16Case {
    const char* what;
    const char* utf8;
    int capacity;
    std::u16string expected;
};

TEST(CopyUtf8ToUtf16, ConvertsTruncatesAndTerminates)
{
    const Utf16Case cases[] = {
        {"ascii", "OLVENTRA Controller", 64, u"OLVENTRA Controller"},
        {"two-byte sequence",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         64, u"Gr\u00FC\u00DFe"},
        {"three-byte sequence", "5 \xE2\x82\xAC", 64, u"5 \u20AC"},
        {"four-byte sequence becomes a surrogate pair", "\xF0\x9D\x84\x9E!", 64, u"\U0001D11E!"},
        {"truncated to capacity minus the terminator", "abcdef", 4, u"abc"},
        {"a surrogate pair is never split", "ab\xF0\x9D\x84\x9E", 4, u"ab"},
        {"stray continuation byte", "a\x80z", 64, u"a\uFFFDz"},
        {"sequence cut short", "a\xE2\x82", 64, u"a\uFFFD\uFFFD"},
        {"overlong encoding", "\xC0\xAF", 64, u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", 64, u"\uFFFD\uFFFD\uFFFD"},
        {"null source", nullptr, 8, u""},
    };
    for (const Utf16Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char16> field(static_cast<std::size_t>(c.capacity) + 1, char16{0x7777});
        olventra::vst3::copyUtf8ToUtf16(c.utf8, field.data(), c.capacity);
        EXPECT_EQ(std::u16string(olventra::vst3::fromSdkText(field.data())), c.expected);
        for (int i = static_cast<int>(c.expected.size()); i < c.capacity; ++i)
            EXPECT_EQ(field[static_cast<std::size_t>(i)], 0) << "unused units are cleared";
        EXPECT_EQ(field[static_cast<std::size_t>(c.capacity)], 0x7777) << "wrote past the field";
    }
}

} // namespace
