#include "host/automation_file.h"

#include "host/text.h"
#include "host/tool_error.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace olventra::host {

std::vector<AutomationPoint> readAutomationFile(const std::filesystem::path& path, const ParameterDirectory& parameters) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw ToolError("automation file not found: " + path.string());
    std::ifstream file(path);
    if (!file)
        throw ToolError("cannot read automation file " + path.string());

    std::vector<AutomationPoint> points;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        const auto fail = [&](const std::string& reason) {
            throw ToolError(path.string() + ":" + std::to_string(number) + ": " + reason);
        };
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

        std::string name = tokens[0];
        for (std::size_t i = 1; i + 2 < tokens.size(); ++i)
            name += " " + tokens[i];
        const std::string& sampleText = tokens[tokens.size() - 2];
        const std::string& valueText = tokens.back();

        const auto sample = parseInteger(sampleText, 0, std::numeric_limits<std::int64_t>::max());
        if (!sample)
            fail("sample position \"" + sampleText + "\" is not a whole number of at least 0");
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
