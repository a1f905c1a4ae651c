// The clipboard's text as the editor's paste reads it: CF_UNICODETEXT up to its NUL, nothing
// when the clipboard holds no text, and "busy" while another window holds it open.
#include "platform/win32/clipboard_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using olventra::platform::ClipboardRead;
using olventra::platform::readClipboardText;

// Puts `units` (exactly these, no NUL added) on the clipboard as CF_UNICODETEXT.
void putUnits(const std::vector<wchar_t>& units)
{
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    if (!units.empty()) {
        HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, units.size() * sizeof(wchar_t));
        ASSERT_NE(block, nullptr);
        std::memcpy(::GlobalLock(block), units.data(), units.size() * sizeof(wchar_t));
        ::GlobalUnlock(block);
        ASSERT_NE(::SetClipboardData(CF_UNICODETEXT, block), nullptr);
    }
    ::CloseClipboard();
}

TEST(Win32ClipboardReader, ReadsTextUpToItsEnd)
{
    struct Case {
        const char* name;
        std::vector<wchar_t> units;
        std::u16string text;
    };
    const Case cases[] = {
        {"terminated", {L'V', L'o', L'x', L'\0'}, u"Vox"},
        {"beyond the Basic Multilingual Plane", {L'A', 0xd83c, 0xdfb5, L'\0'}, u"A\U0001F3B5"},
        {"stops at the first NUL", {L'a', L'\0', L'b', L'\0'}, u"a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putUnits(c.units);
        std::u16string out = u"old";
        EXPECT_EQ(readClipboardText(nullptr, out), ClipboardRead::text);
        // The block may be rounded up; what counts is the text.
        EXPECT_EQ(out, c.text);
    }
}

TEST(Win32ClipboardReader, EmptyClipboardHasNoTextAndLeavesTheOutputAlone)
{
    putUnits({});
    std::u16string out = u"old";
    EXPECT_EQ(readClipboardText(nullptr, out), ClipboardRead::noText);
    EXPECT_EQ(out, u"old");
}

TEST(Win32ClipboardReader, ClipboardHeldOpenElsewhereIsBusyUntilClosed)
{
    putUnits({L'x', L'\0'});
    HANDLE opened = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE finish = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        const bool open = ::OpenClipboard(nullptr) != FALSE;
        ::SetEvent(opened);
        ::WaitForSingleObject(finish, 10000);
        if (open)
            ::CloseClipboard();
    });
    ::WaitForSingleObject(opened, 10000);
    // The reader opens it for a window of its own, as the editor does (Wine tells holders apart
    // by their windows).
    HWND reader = ::CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(reader, nullptr);
    std::u16string out;
    EXPECT_EQ(readClipboardText(reader, out), ClipboardRead::busy);
    ::SetEvent(finish);
    holder.join();
    EXPECT_EQ(readClipboardText(reader, out), ClipboardRead::text);
    EXPECT_EQ(out, u"x");
    ::DestroyWindow(reader);
    ::CloseHandle(opened);
    ::CloseHandle(finish);
}

} // namespace
