#include "host/module_info.h"

#include "host/tool_error.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace olventra::host {

using namespace Steinberg;

namespace {

std::string field(const char* text, std::size_t size)
{
    return std::string(text, strnlen(text, size));
}

// A JSON string literal: quotes, backslashes and control characters escaped; other bytes
// (UTF-8) pass through.
std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

const char* boolean(bool value)
{
    return value ? "true" : "false";
}

// "Fx|Dynamics" -> ["Fx", "Dynamics"]; an empty text gives an empty list.
std::string subCategoryList(const std::string& text)
{
    std::string out = "[";
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t bar = text.find('|', start);
        const std::size_t end = bar == std::string::npos ? text.size() : bar;
        out += (out.size() > 1 ? ", " : "") + jsonString(text.substr(start, end - start));
        start = end + 1;
    }
    return out + "]";
}

} // namespace

std::string classIdText(const TUID id)
{
    char text[40];
    const FUID fuid = FUID::fromTUID(id);
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X", fuid.getLong1(), fuid.getLong2(), fuid.getLong3(),
                  fuid.getLong4());
    return text;
}

std::string moduleInfoJson(const hosting::PluginModule& module, const std::string& name)
{
    PFactoryInfo factory;
    if (module.factory()->getFactoryInfo(&factory) != kResultOk)
        throw ToolError("the factory gives no information about itself");
    const std::vector<PClassInfo2> classes = module.classes();
    // The module's version is that of its classes; the first one speaks for all.
    const std::string version = classes.empty() ? "" : field(classes[0].version, sizeof classes[0].version);

    std::string json = "{\n";
    json += "  \"Name\": " + jsonString(name) + ",\n";
    json += "  \"Version\": " + jsonString(version) + ",\n";
    json += "  \"Factory Info\": {\n";
    json += "    \"Vendor\": " + jsonString(field(factory.vendor, sizeof factory.vendor)) + ",\n";
    json += "    \"URL\": " + jsonString(field(factory.url, sizeof factory.url)) + ",\n";
    json += "    \"E-Mail\": " + jsonString(field(factory.email, sizeof factory.email)) + ",\n";
    json += "    \"Flags\": {\n";
    json += std::string("      \"Unicode\": ") + boolean(factory.flags & PFactoryInfo::kUnicode) + ",\n";
    json += std::string("      \"Classes Discardable\": ") +
            boolean(factory.flags & PFactoryInfo::kClassesDiscardable) + ",\n";
    json += std::string("      \"Component Non Discardable\": ") +
            boolean(factory.flags & PFactoryInfo::kComponentNonDiscardable) + "\n";
    json += "    }\n";
    json += "  },\n";
    json += "  \"Compatibility\": [],\n";
    json += "  \"Classes\": [";
    for (std::size_t index = 0; index < classes.size(); ++index) {
        const PClassInfo2& info = classes[index];
        json += index == 0 ? "\n" : ",\n";
        json += "    {\n";
        json += "      \"CID\": " + jsonString(classIdText(info.cid)) + ",\n";
        json += "      \"Category\": " + jsonString(field(info.category, sizeof info.category)) + ",\n";
        json += "      \"Name\": " + jsonString(field(info.name, sizeof info.name)) + ",\n";
        json += "      \"Vendor\": " + jsonString(field(info.vendor, sizeof info.vendor)) + ",\n";
        json += "      \"Version\": " + jsonString(field(info.version, sizeof info.version)) + ",\n";
        json += "      \"SDKVersion\": " + jsonString(field(info.sdkVersion, sizeof info.sdkVersion)) + ",\n";
        json += "      \"Sub Categories\": " + subCategoryList(field(info.subCategories, sizeof info.subCategories)) +
                ",\n";
        json += "      \"Class Flags\": " + std::to_string(info.classFlags) + ",\n";
        json += "      \"Cardinality\": " + std::to_string(info.cardinality) + ",\n";
        json += "      \"Snapshots\": []\n";
        json += "    }";
    }
    json += classes.empty() ? "]\n" : "\n  ]\n";
    json += "}\n";
    return json;
}

} // namespace olventra::host
