#include "platform/win32/editor_view/win32_key_input.h"

#include <windows.h>

#include <array>

namespace olventra::vst3 {
namespace {

struct VirtualKeyEntry {
    std::uint32_t virtualKey;
    Key key;
};

// Keypad keys with Num Lock off report the main block's virtual keys (without the extended
// bit), so they act like their twins by themselves.
constexpr std::array<VirtualKeyEntry, 22> virtualKeys{{
    {VK_SPACE, Key::space},      {VK_ESCAPE, Key::escape}, {VK_RETURN, Key::enter},
    {VK_TAB, Key::tab},          {VK_UP, Key::up},         {VK_DOWN, Key::down},
    {VK_LEFT, Key::left},        {VK_RIGHT, Key::right},   {VK_PRIOR, Key::pageUp},
    {VK_NEXT, Key::pageDown},    {VK_HOME, Key::home},     {VK_END, Key::end},
    {VK_APPS, Key::contextMenu}, {VK_F10, Key::f10},       {VK_BACK, Key::backspace},
    {'A', Key::letterA},         {'E', Key::letterE},      {'F', Key::letterF},
    {'I', Key::letterI},         {'V', Key::letterV},      {'Y', Key::letterY},
    {'Z', Key::letterZ},
}};

constexpr std::uint64_t systemBit = std::uint64_t{1} << 32;

} // namespace

KeyInput keyFromWin32(std::uint32_t virtualKey, std::uint32_t flags, bool systemKey, Win32Modifiers modifiers)
{
    KeyInput input;
    input.native = {virtualKey, flags | (systemKey ? systemBit : 0)};
    for (const auto& entry : virtualKeys) {
        if (entry.virtualKey == virtualKey) {
            input.key = entry.key;
            break;
        }
    }
    input.shift = modifiers.shift;
    input.control = modifiers.control;
    // Bit 29, the context code: Alt was down when the message was made.
    input.alt = modifiers.alt || (flags & 0x20000000u) != 0;
    input.otherModifier = modifiers.windows;
    return input;
}

std::uint32_t win32VirtualKey(const NativeKey& key)
{
    return key.id <= 0xff ? key.id : 0;
}

std::uint32_t win32KeyFlags(const NativeKey& key)
{
    return static_cast<std::uint32_t>(key.detail);
}

bool win32SystemKey(const NativeKey& key)
{
    return (key.detail & systemBit) != 0;
}

std::uint32_t win32ReleaseFlags(std::uint32_t flags)
{
    // Scan code (16-23), extended (24) and context (29) stay; repeat count 1, previous state and
    // transition set.
    return (flags & 0x21ff0000u) | 0xc0000001u;
}

} // namespace olventra::vst3
