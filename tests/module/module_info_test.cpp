// The bundle's Contents/Resources/moduleinfo.json against what its loaded factory reports.
#include "hosting/plugin_module.h"

#include "pluginterfaces/base/ipluginbase.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Steinberg;
using olventra::hosting::PluginModule;

// Just enough JSON for the file: objects, arrays, strings without escapes beyond \" and \\,
// integers and booleans. Every value is kept as its text; a malformed file fails the test.
struct Json {
    std::string text;                   // strings unquoted, numbers and booleans as written
    std::map<std::string, Json> object; // members of an object
    std::vector<Json> array;            // elements of an array
    bool isObject = false;
    bool isArray = false;

    const Json& operator[](const std::string& key) const
    {
        static const Json missing;
        const auto found = object.find(key);
        return found == object.end() ? missing : found->second;
    }
};

class JsonReader
{
public:
    explicit JsonReader(std::string text) : text_(std::move(text)) {}

    bool read(Json& out)
    {
        if (!value(out))
            return false;
        skipSpace();
        return at_ == text_.size();
    }

private:
    void skipSpace()
    {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])))
            ++at_;
    }

    bool consume(char c)
    {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    bool string(std::string& out)
    {
        if (!consume('"'))
            return false;
        while (at_ < text_.size() && text_[at_] != '"') {
            if (text_[at_] == '\\' && at_ + 1 < text_.size())
                ++at_;
            out += text_[at_++];
        }
        return consume('"');
    }

    bool value(Json& out)
    {
        skipSpace();
        if (at_ >= text_.size())
            return false;
        if (text_[at_] == '{') {
            ++at_;
            out.isObject = true;
            if (consume('}'))
                return true;
            do {
                std::string key;
                Json member;
                if (!string(key) || !consume(':') || !value(member) || out.object.count(key) != 0)
                    return false;
                out.object.emplace(key, std::move(member));
            } while (consume(','));
            return consume('}');
        }
        if (text_[at_] == '[') {
            ++at_;
            out.isArray = true;
            if (consume(']'))
                return true;
            do {
                Json element;
                if (!value(element))
                    return false;
                out.array.push_back(std::move(element));
            } while (consume(','));
            return consume(']');
        }
        if (text_[at_] == '"')
            return string(out.text);
        const std::size_t start = at_;
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '-'))
            ++at_;
        out.text = text_.substr(start, at_ - start);
        return !out.text.empty();
    }

    std::string text_;
    std::size_t at_ = 0;
};

std::string field(const char* text, std::size_t size)
{
    return std::string(text, strnlen(text, size));
}

// The class ID as hosts print it, by the SDK's own rule (on Windows a TUID's bytes are in COM
// order, so they do not spell it).
std::string hex(const TUID id)
{
    char8 text[33] = {};
    FUID::fromTUID(id).toString(text);
    return text;
}

TEST(ModuleInfo, DescribesTheFactoryAndEveryClassAsTheLoadedModuleDoes)
{
    const std::string path = std::string(OLVENTRA_BUNDLE_PATH) + "/Contents/Resources/moduleinfo.json";
    std::ifstream file(path);
    ASSERT_TRUE(file) << path;
    std::stringstream text;
    text << file.rdbuf();
    Json info;
    ASSERT_TRUE(JsonReader(text.str()).read(info)) << "not well-formed:\n" << text.str();

    const std::unique_ptr<PluginModule> module = PluginModule::load(OLVENTRA_BUNDLE_PATH);
    PFactoryInfo factory;
    ASSERT_EQ(module->factory()->getFactoryInfo(&factory), kResultOk);
    const std::vector<PClassInfo2> classes = module->classes();
    ASSERT_EQ(classes.size(), 2u);

    EXPECT_EQ(info["Name"].text, "OLVENTRA");
    EXPECT_EQ(info["Version"].text, field(classes[0].version, sizeof classes[0].version));
    const Json& factoryInfo = info["Factory Info"];
    EXPECT_EQ(factoryInfo["Vendor"].text, field(factory.vendor, sizeof factory.vendor));
    EXPECT_EQ(factoryInfo["URL"].text, field(factory.url, sizeof factory.url));
    EXPECT_EQ(factoryInfo["E-Mail"].text, field(factory.email, sizeof factory.email));
    EXPECT_EQ(factoryInfo["Flags"]["Unicode"].text, (factory.flags & PFactoryInfo::kUnicode) ? "true" : "false");
    EXPECT_EQ(factoryInfo["Flags"]["Classes Discardable"].text, "false");
    EXPECT_EQ(factoryInfo["Flags"]["Component Non Discardable"].text, "false");
    EXPECT_TRUE(info["Compatibility"].isArray);

    const Json& listed = info["Classes"];
    ASSERT_TRUE(listed.isArray);
    ASSERT_EQ(listed.array.size(), classes.size());
    for (std::size_t i = 0; i < classes.size(); ++i) {
        const PClassInfo2& loaded = classes[i];
        const Json& entry = listed.array[i];
        SCOPED_TRACE(field(loaded.name, sizeof loaded.name));
        EXPECT_EQ(entry["CID"].text, hex(loaded.cid));
        EXPECT_EQ(entry["Category"].text, field(loaded.category, sizeof loaded.category));
        EXPECT_EQ(entry["Name"].text, field(loaded.name, sizeof loaded.name));
        EXPECT_EQ(entry["Vendor"].text, field(loaded.vendor, sizeof loaded.vendor));
        EXPECT_EQ(entry["Version"].text, field(loaded.version, sizeof loaded.version));
        EXPECT_EQ(entry["SDKVersion"].text, field(loaded.sdkVersion, sizeof loaded.sdkVersion));
        EXPECT_EQ(entry["Class Flags"].text, std::to_string(loaded.classFlags));
        EXPECT_EQ(entry["Cardinality"].text, std::to_string(loaded.cardinality));
        std::string joined;
        for (const Json& sub : entry["Sub Categories"].array)
            joined += (joined.empty() ? "" : "|") + sub.text;
        EXPECT_EQ(joined, field(loaded.subCategories, sizeof loaded.subCategories));
        EXPECT_TRUE(entry["Snapshots"].isArray);
    }
    // The processor class is a dynamics effect: hosts sort it by these words without loading it.
    EXPECT_EQ(listed.array[0]["Sub Categories"].array.size(), 2u);
}

} // namespace
