/*
 * Writes parameter values as text for the dials and for hosts, and reads such text back. Both
 * formatters run through one routine and differ only in the set of words they pass. The reader
 * tries both sets, so it accepts a word from either. Formatting starts from the stored value and
 * converts it to plain units, while reading returns the plain value and leaves range and
 * conversion to the caller. Titles and units come from the UTF-16 parameter table and are
 * converted to UTF-8 on the way.
 */
#include "editor/paint/value_text.h"

#include "editor/user_texts.h"
#include "glass/number_format.h"
#include "params/parameter_table.h"
#include "params/plain_value.h"
#include "params/settings.h"

#include <algorithm>
#include <cmath>

namespace olventra::vst3::editor {
namespace {

// Both bounds matter: callers cast the index to std::size_t, which would turn -1 into a huge index
// into params.
bool validParameter(int parameter)
{
    return parameter >= 0 && parameter < parameterCount;
}

} // namespace

// Null gives an empty string. The walk ends at the first zero unit, so the text must be
// terminated.
std::string utf8(const char16_t* text)
{
    std::string out;
    if (text == nullptr)
        return out;
    for (; *text != 0; ++text) {
        char32_t c = *text;
        // Reading text[1] stays in bounds because the current unit is not zero: at worst it is the
        // terminator, which fails the low-surrogate test.
        if (c >= 0xD800 && c <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
            // Each half carries ten bits: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[1]) - 0xDC00);
            ++text;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        // The code point decides the length: U+00B0 is below 0x800 and becomes the two bytes C2
        // B0.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

namespace {

// The words of the switches, of Style and of Key Low Cut at 0 Hz: the dials write them in
// capitals, hosts as their own switches do.
struct Words {
    // In each pair, index 0 is the word below 0.5 and index 1 the word from 0.5 up. textOf indexes
    // with its bool and plainOfWord returns the index as the value, so the order must hold.
    std::string_view externalKey[2];
    std::string_view bypass[2];
    std::string_view style[2];
    std::string_view lowCutOff;
};
constexpr Words dialWords{{texts::externalKeyOff, texts::externalKeyOn},
                          {texts::bypassOff, texts::bypassOn},
                          {texts::styleClean, texts::styleLevel},
                          texts::keyLowCutOff};
constexpr Words hostWords{{texts::hostOff, texts::hostOn},
                          {texts::hostOff, texts::hostOn},
                          {texts::hostStyleClean, texts::hostStyleLevel},
                          texts::hostOff};

std::string textOf(int parameter, double value, const Words& words)
{
    const bool on = value >= 0.5;
    switch (parameter) {
    case kRatio:
        return glass::fixed(linearPlain(kRatio, value), 1) + ":1";
    case kMix:
        return glass::fixed(100.0 * value, 0) + "%";
    case kExternalKey:
        return std::string(words.externalKey[on]);
    case kBypass:
        return std::string(words.bypass[on]);
    case kKeyLowCut: {
        const double hertz = keyLowCutHz(value);
        // Only exactly 0 Hz gets the word; any other frequency is printed in whole hertz.
        return hertz == 0.0 ? std::string(words.lowCutOff) : glass::fixed(hertz, 0) + " Hz";
    }
    case kStyle:
        return std::string(words.style[on]);
    default:
        break;
    }
    // Checked only here because the cases above do not index params. An unknown parameter gives an
    // empty text.
    if (!validParameter(parameter))
        return {};
    return glass::fixed(linearPlain(static_cast<ParameterId>(parameter), value), 1) + " " +
           utf8(params[static_cast<std::size_t>(parameter)].units);
}

bool sameLetters(std::string_view a, std::string_view b)
{
    // Folds ASCII letters only, whatever the locale; other bytes must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// The plain value a word stands for: 0 or 1 for the switches and Style, 0 Hz for Key Low Cut.
std::optional<double> plainOfWord(int parameter, std::string_view word)
{
    for (const Words* words : {&dialWords, &hostWords}) {
        const std::string_view* pair = parameter == kExternalKey ? words->externalKey
                                       : parameter == kBypass    ? words->bypass
                                       : parameter == kStyle     ? words->style
                                                                 : nullptr;
        // Parameters without a pair leave it null and skip the loop.
        for (int index = 0; pair != nullptr && index < 2; ++index)
            if (sameLetters(word, pair[index]))
                return index;
        if (parameter == kKeyLowCut && sameLetters(word, words->lowCutOff))
            return 0.0;
    }
    return std::nullopt;
}

} // namespace

std::string valueText(int parameter, double value)
{
    return textOf(parameter, value, dialWords);
}

std::string hostValueText(int parameter, double value)
{
    return textOf(parameter, value, hostWords);
}

std::optional<double> plainValueOfText(int parameter, std::string_view text)
{
    if (!validParameter(parameter))
        return std::nullopt;
    text = trimmed(text);
    // Words are tried before the unit is cut off, so a word reaches the comparison whole.
    if (const std::optional<double> word = plainOfWord(parameter, text))
        return word;
    const std::string units = utf8(params[static_cast<std::size_t>(parameter)].units);
    // The size test keeps the subtraction from wrapping on short text. With the unit "dB", "-18.0
    // dB" loses its last two characters and the space before them, leaving "-18.0".
    if (!units.empty() && text.size() >= units.size() && sameLetters(text.substr(text.size() - units.size()), units))
        text = trimmed(text.substr(0, text.size() - units.size()));
    return glass::readDecimal(text);
}

std::string parameterName(int parameter)
{
    return validParameter(parameter) ? utf8(params[static_cast<std::size_t>(parameter)].title) : std::string{};
}

} // namespace olventra::vst3::editor
