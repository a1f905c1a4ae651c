#pragma once

#include <filesystem>

namespace olventra::platform {

// Gives the file at `from` the name `to` in one step, failing when `to` already exists.
// Linux uses renameat2 with RENAME_NOREPLACE; where the file system lacks it, a hard link
// followed by removing `from` gives the same no-replace guarantee. Windows uses MoveFileExW
// without MOVEFILE_REPLACE_EXISTING, written through.
bool publishWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace olventra::platform
