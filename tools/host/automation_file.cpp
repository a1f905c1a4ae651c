#include "host/automation_file.h"

#include "host/audio_file.h"
#include "host/text.h"
#include "host/tool_error.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

namespace olventra::host {

namespace {

constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";

} // namespace

std::vector<AutomationPoint> readAutomationFile(const std::filesystem::path& path, const ParameterDirectory& parameters)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
        throw ToolError("automation file not found: " + path.string());
    if (!std::filesystem::is_regular_file(status))
        throw ToolError("automation file " + path.string() + " is " + describeFileType(status.type()) +
                        ", not a text file");
    std::ifstream file(path);
    if (!file)
        throw ToolError("cannot read automation file " + path.string());

    std::vector<AutomationPoint> points;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        const auto fail = [&](const std::string& reason) {
            throw ToolError(path.string() + ":" + std::to_string(number) + ": " + reason);
        };
        // Editors on some systems start a UTF-8 file with a byte-order mark; it is not part of a name.
        if (number == 1 && line.rfind(utf8ByteOrderMark, 0) == 0)
            line.erase(0, utf8ByteOrderMark.size());
        if (const auto comment = line.find('#'); comment != std::string::npos)
            line.erase(comment);
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string word; words >> word;)
            tokens.push_back(word);
        if (tokens.empty())
            continue;
        if (tokens.size() < 3)
            fail("expected NAME SAMPLE VALUE, got \"" + std::string(trim(line)) + "\"");

        // Names may hold spaces ("Key Low Cut"), so the last two fields are SAMPLE and VALUE. When
        // the words before them are no name but start with one, the line has fields to spare.
        std::string name = tokens[0];
        for (std::size_t i = 1; i + 2 < tokens.size(); ++i)
            name += " " + tokens[i];
        if (parameters.lookup(name) == nullptr) {
            std::string prefix;
            for (std::size_t i = 0; i + 3 < tokens.size(); ++i) {
                prefix += (i == 0 ? "" : " ") + tokens[i];
                if (parameters.lookup(prefix) != nullptr)
                    fail("too many fields: expected NAME SAMPLE VALUE, got " + std::to_string(tokens.size() - i - 1) +
                         " fields after \"" + prefix + "\"");
            }
        }
        const std::string& sampleText = tokens[tokens.size() - 2];
        const std::string& valueText = tokens.back();

        const auto sample = parseInteger(sampleText, 0, std::numeric_limits<std::int64_t>::max());
        if (!sample) {
            const bool digits = sampleText.find_first_not_of("+0123456789") == std::string::npos;
            if (digits && sampleText.find_first_of("0123456789") != std::string::npos)
                fail("sample position " + sampleText + " is too large (at most " +
                     std::to_string(std::numeric_limits<std::int64_t>::max()) + ")");
            fail("sample position \"" + sampleText + "\" is not a whole number of at least 0");
        }
        try {
            const ParameterEntry& entry = parameters.find(name);
            points.push_back({*sample, entry.id, parameters.toNormalized(entry, valueText)});
        } catch (const ToolError& bad) {
            fail(bad.what());
        }
    }
    if (file.bad())
        throw ToolError("cannot read automation file " + path.string());
    std::stable_sort(points.begin(), points.end(),
                     [](const AutomationPoint& a, const AutomationPoint& b) { return a.sample < b.sample; });
    return points;
}

} // namespace olventra::host
