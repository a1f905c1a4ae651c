#include "platform/clipboard_text.h"

#include <gtest/gtest.h>

namespace olventra::platform {
namespace {

TEST(ClipboardText, Utf8AndLatin1Conversion)
{
    std::u16string out = u"untouched";
    EXPECT_TRUE(utf8ToUtf16("Vox \xC3\xA9 \xF0\x9F\x8E\xB8", out));
    EXPECT_EQ(out, u"Vox \u00E9 \U0001F3B8");
    for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "a\x80"}) {
        out = u"untouched";
        EXPECT_FALSE(utf8ToUtf16(bad, out)) << bad;
        EXPECT_EQ(out, u"untouched");
    }
    EXPECT_EQ(latin1ToUtf16("caf\xE9"), u"caf\u00E9");
}

} // namespace
} // namespace olventra::platform
