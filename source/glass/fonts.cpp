#include "glass/text.h"

#include <map>
#include <mutex>
#include <system_error>

namespace olventra::glass {

std::unique_ptr<Fonts> Fonts::load(const std::filesystem::path& folder)
{
    // Loaded faces by folder; a failed load is not remembered, so a later call may succeed.
    static std::mutex lock;
    static auto* loaded = new std::map<std::filesystem::path, Resources*>();
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, error);
    const std::filesystem::path& key = error ? folder : canonical;
    const std::lock_guard<std::mutex> guard(lock);
    auto found = loaded->find(key);
    if (found == loaded->end()) {
        Resources* resources = makeResources(folder);
        if (!resources)
            return nullptr;
        found = loaded->emplace(key, resources).first;
    }
    return std::unique_ptr<Fonts>(new Fonts(found->second));
}

} // namespace olventra::glass
