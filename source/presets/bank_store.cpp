#include "presets/bank_store.h"

#include "params/normalized_value.h"
#include "platform/bank_lock_file.h"
#include "platform/file_atomic_write.h"
#include "platform/file_bounded_read.h"
#include "presets/bank_path.h"
#include "presets/factory_presets.h"
#include "presets/preset_status.h"

#include <algorithm>
#include <system_error>

namespace olventra::presets {
namespace {

bool createBankFolder()
{
    std::error_code error;
    const std::filesystem::path folder = bankFolder();
    if (folder.empty())
        return false;
    std::filesystem::create_directories(folder, error);
    return !error && std::filesystem::is_directory(folder, error);
}

BankOutcome busyBank()
{
    BankOutcome outcome;
    outcome.busy = true;
    return outcome;
}

} // namespace

std::vector<Settings> factoryBank()
{
    std::vector<Settings> list;
    list.reserve(factoryPresetCount + maxUserPresets + 1); // room for a full bank and one more
    for (const FactoryPreset& preset : factoryPresets)
        list.push_back(preset.values);
    return list;
}

std::mutex BankStore::bankLock_;

BankStore::BankStore() : presets_(factoryBank()) {}

std::u16string BankStore::nameFor(int id) const
{
    if (id < 0 || id >= presetCount())
        return u"EDITED";
    if (id < static_cast<int>(factoryPresetCount))
        return factoryPresets[static_cast<std::size_t>(id)].name;
    return userNames_[static_cast<std::size_t>(id) - factoryPresetCount];
}

std::vector<std::u16string> BankStore::allNames() const
{
    std::vector<std::u16string> names;
    names.reserve(presets_.size());
    for (int id = 0; id < presetCount(); ++id)
        names.push_back(nameFor(id));
    return names;
}

bool BankStore::loadBank()
{
    for (int version = currentBankVersion; version >= 1; --version) {
        const std::filesystem::path path = presetPath(version);
        if (path.empty())
            return false;
        const platform::PathPresence presence = platform::pathPresence(path);
        if (presence == platform::PathPresence::error)
            return false;
        if (presence == platform::PathPresence::missing)
            continue;

        const platform::BoundedRead file = platform::readRegularFile(path, maxBankBytes);
        if (!file.ok)
            return false;
        std::optional<UserBank> bank = parseBank(file.bytes, version);
        if (!bank)
            return false;
        std::vector<Settings> list = factoryBank();
        list.insert(list.end(), bank->values.begin(), bank->values.end());
        presets_.swap(list);
        userNames_.swap(bank->names);
        return true;
    }
    presets_ = factoryBank();
    userNames_.clear();
    return true;
}

bool BankStore::appendPresetRow(const std::filesystem::path& path, const Settings& values, std::u16string_view name)
{
    // Room first, so nothing can fail between writing the file and recording the preset.
    presets_.reserve(presets_.size() + 1);
    userNames_.reserve(userNames_.size() + 1);
    std::u16string newName(name);

    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        return false;

    UserBank bank;
    bank.values.assign(presets_.begin() + factoryPresetCount, presets_.end());
    bank.names = userNames_;
    const auto image = buildBankImage(bank, values, name);
    if (!image || !platform::writeFile(path, *image, true))
        return false;

    presets_.push_back(values);
    userNames_.push_back(std::move(newName));
    return true;
}

std::u16string BankStore::nextNumberedName() const
{
    for (int k = userPresetCount() + 1;; ++k) {
        std::u16string candidate = numberedName(k);
        if (!nameInUse(candidate, userNames_))
            return candidate;
    }
}

BankOutcome BankStore::saveBank(std::u16string_view typedName, const Settings& current)
{
    try {
        const std::unique_lock processLock(bankLock_, std::try_to_lock);
        if (!processLock.owns_lock())
            return busyBank();
        const std::filesystem::path path = presetPath(currentBankVersion);
        if (path.empty())
            return {status::storageUnavailableOrFull};
        // A folder that cannot exist (a file in its place, no permission) is unavailable storage.
        if (!createBankFolder())
            return {status::storageUnavailableOrFull};
        const platform::BankLockFile fileLock(bankLockPath());
        if (!fileLock.locked())
            return fileLock.busy() ? busyBank() : BankOutcome{status::notSaved};
        platform::removeAbandonedTemporaryFiles(path);
        if (!loadBank() || userPresetCount() >= static_cast<int>(maxUserPresets))
            return {status::storageUnavailableOrFull};

        std::u16string name(trimSpaces(typedName));
        if (name.empty())
            name = nextNumberedName();
        if (name.size() > maxNameLength || !validName(name))
            return {status::invalidName};
        if (nameInUse(name, userNames_))
            return {status::nameInUse};
        if (!std::all_of(current.begin(), current.end(), isValidNormalized))
            return {status::settingsUnsaveable};
        if (!appendPresetRow(path, current, name))
            return {status::notSaved};
        return {status::saved, true, presetCount() - 1};
    } catch (...) {
        return {status::notSaved};
    }
}

BankOutcome BankStore::importPreset(const Row& row)
{
    try {
        const std::unique_lock processLock(bankLock_, std::try_to_lock);
        if (!processLock.owns_lock())
            return busyBank();
        const std::filesystem::path path = presetPath(currentBankVersion);
        if (path.empty())
            return {status::storageUnavailable};
        if (!createBankFolder())
            return {status::storageUnavailable};
        const platform::BankLockFile fileLock(bankLockPath());
        if (!fileLock.locked())
            return fileLock.busy() ? busyBank() : BankOutcome{status::notImported};
        platform::removeAbandonedTemporaryFiles(path);
        if (!loadBank())
            return {status::storageUnavailable};
        if (userPresetCount() >= static_cast<int>(maxUserPresets))
            return {status::storageUnavailableOrFull};
        if (nameInUse(row.name, userNames_))
            return {status::nameInUse};
        if (!appendPresetRow(path, row.values, row.name))
            return {status::notImported};
        return {status::imported, true, presetCount() - 1};
    } catch (...) {
        return {status::notImported};
    }
}

std::u16string_view trimSpaces(std::u16string_view text)
{
    while (!text.empty() && text.front() == u' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);
    return text;
}

int idWithin(int id, int presetCount)
{
    return id >= 0 && id < presetCount ? id : -1;
}

} // namespace olventra::presets
