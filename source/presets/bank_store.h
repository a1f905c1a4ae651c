#pragma once

#include "params/settings.h"
#include "presets/bank_file.h"
#include "presets/row.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace olventra::presets {

// What a save or an import did: the status sentence to show and, on success, the new preset's id.
// `busy`: another editor or process was rewriting the bank, so nothing was done and there is no
// status yet; the caller tries again on a later timer tick instead of waiting.
struct BankOutcome {
    std::string_view status{};
    bool succeeded = false;
    int presetId = -1;
    bool busy = false;
};

// One editor's copy of the preset list (factory presets, then the user bank) and the operations
// that read and rewrite the per-user bank file. Saves and imports reload the bank under a
// process-wide mutex and a lock file shared with other processes, so no instance ever overwrites
// a preset another one stored meanwhile. Neither lock is waited for (see BankOutcome::busy).
class BankStore
{
public:
    // Starts with the seventeen factory presets only.
    BankStore();

    // Ids 0..16 are factory presets, 17.. user presets in bank order.
    const std::vector<Settings>& presets() const { return presets_; }
    const std::vector<std::u16string>& userNames() const { return userNames_; }
    int presetCount() const { return static_cast<int>(presets_.size()); }
    int userPresetCount() const { return static_cast<int>(userNames_.size()); }

    // "EDITED" for a negative id, else the factory or user preset name. An id the list no longer
    // holds (the bank shrank on a reload) also reads "EDITED" rather than past the list.
    std::u16string nameFor(int id) const;

    // Every preset's name in id order, for the browser's search.
    std::vector<std::u16string> allNames() const;

    // Replaces the list from the newest bank file (factory presets only when there is none).
    // On false the list is unchanged.
    bool loadBank();

    // Writes a new version 4 bank at `path` holding every user preset plus the new one, then
    // appends it to the list. On false the list and the file are unchanged.
    bool appendPresetRow(const std::filesystem::path& path, const Settings& values, std::u16string_view name);

    // Stores `current` as a user preset under the typed name (blank: the next free "USER nnn").
    BankOutcome saveBank(std::u16string_view typedName, const Settings& current);

    // Appends an already validated portable preset under its own name; never applies it.
    BankOutcome importPreset(const Row& row);

    // Serialises bank rewrites of all editors in this process.
    static std::mutex bankLock_;

    // How long a save or import keeps retrying while another writer holds the bank.
    static constexpr std::chrono::milliseconds lockPatience{2000};

private:
    // The first name "USER nnn" not in use, counting from the number of user presets + 1.
    std::u16string nextNumberedName() const;

    std::vector<Settings> presets_;
    std::vector<std::u16string> userNames_;
};

// A new list holding the seventeen factory presets' values in id order.
std::vector<Settings> factoryBank();

// Space characters (U+0020 only) removed from both ends.
std::u16string_view trimSpaces(std::u16string_view text);

// After a reload the list may be shorter than before: an id that no longer exists becomes -1.
int idWithin(int id, int presetCount);

} // namespace olventra::presets
