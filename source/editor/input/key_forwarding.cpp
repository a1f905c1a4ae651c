#include "editor/input/key_forwarding.h"

namespace olventra::vst3 {

bool KeyForwarding::press(const NativeKey& key, bool repeat) const
{
    return !repeat && key.id != 0 && !outstanding(key.id);
}

void KeyForwarding::pressSent(const NativeKey& key)
{
    if (key.id != 0)
        owed_[key.id] = key;
}

bool KeyForwarding::release(const NativeKey& key)
{
    return owed_.erase(key.id) != 0;
}

std::vector<NativeKey> KeyForwarding::releaseAll()
{
    std::vector<NativeKey> all;
    for (const auto& [id, key] : owed_)
        all.push_back(key);
    owed_.clear();
    return all;
}

} // namespace olventra::vst3
