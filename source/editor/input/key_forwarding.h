#pragma once

#include "editor/input/key_table.h"

#include <cstdint>
#include <map>
#include <vector>

namespace olventra::vst3 {

// Keys the editor does not use belong to the host: a plain Space starts and stops playback, and
// Escape, Ctrl+S, the F-keys, letters and Delete are the host's shortcuts. Such a key pressed in
// our window goes on to the host's top-level window as exactly one press while the key is held,
// and exactly one release: the key's own, or a synthetic one when the focus goes or the editor
// closes, so the host never sees a key stuck down. Keys are told apart by their native id, so
// other keys pressed and released meanwhile never take a held key's release.
class KeyForwarding
{
public:
    // A key-down the editor did not take: whether to pass it on. Not for an auto-repeat, a key
    // whose press is already outstanding (both swallowed), or a key the host delivered itself.
    bool press(const NativeKey& key, bool repeat) const;
    // The press reached the host; its release is now owed, with the key as it was pressed.
    void pressSent(const NativeKey& key);

    // The key's own release: whether one is owed for it. Clears it.
    bool release(const NativeKey& key);
    // Focus loss or closing: every release owed, as the keys were pressed, in id order. Clears
    // them.
    std::vector<NativeKey> releaseAll();

    bool outstanding(std::uint32_t id) const { return owed_.contains(id); }
    bool anyOutstanding() const { return !owed_.empty(); }

private:
    std::map<std::uint32_t, NativeKey> owed_;
};

} // namespace olventra::vst3
