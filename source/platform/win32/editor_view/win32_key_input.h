#pragma once

#include "editor/input/key_table.h"

#include <cstdint>

namespace olventra::vst3 {

// The modifier keys held when a key message was sent (GetKeyState at that message).
struct Win32Modifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool windows = false;
};

// A key message of the editor's window: its virtual key, its lParam (repeat count, scan code,
// extended, context and transition bits), whether it came as WM_SYSKEYDOWN/WM_SYSKEYUP, and the
// modifiers held then. The three become the key's NativeKey, read back by win32VirtualKey,
// win32KeyFlags and win32SystemKey to pass the key on unchanged.
KeyInput keyFromWin32(std::uint32_t virtualKey, std::uint32_t flags, bool systemKey, Win32Modifiers modifiers);

// The virtual key of a NativeKey made by keyFromWin32; 0 for any other.
std::uint32_t win32VirtualKey(const NativeKey& key);
// The lParam of the message the key came in.
std::uint32_t win32KeyFlags(const NativeKey& key);
// It came as a system key (F10, or with Alt held).
bool win32SystemKey(const NativeKey& key);

// The lParam of a key-up for a key whose press (or release) carried `flags`: one repeat, the
// same scan code and extended bit, the key previously down and now up.
std::uint32_t win32ReleaseFlags(std::uint32_t flags);

// Bit 30 of a key-down's lParam: the key was already down (an auto-repeat).
inline bool win32Repeat(std::uint32_t flags)
{
    return (flags & 0x40000000u) != 0;
}

} // namespace olventra::vst3
